#pragma once

#include "TestSupport.h"
#include "core/StringConstants.h"
#include "session/model/CustomXMLPreferences.h"
#include "session/model/DisplayColumn.h"

#include <gtest/gtest.h>

#include <memory>

namespace sessiontest {

// Fills the message texts in English for the lifetime of a test.
class MessageTableTest : public ::testing::Test {
protected:
    void SetUp() override { FForm = std::make_unique<TStringConstantsForm>(nullptr); }
    void TearDown() override {
        GP_DisplayColumnServices() = TDisplayColumnServices();
        GP_UserPreferencesServices() = TUserPreferencesServices();
    }

private:
    std::unique_ptr<TStringConstantsForm> FForm;
};

} // namespace sessiontest
