// Which forms are shown, asked again after each way a form comes or goes: the answer kept from the last
// question must never outlive the change.

#include "console_window/ShownForms.h"

#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kName = QStringLiteral("NoticeForm");

std::unique_ptr<QWidget> Form(const QString& name = kName) {
    auto form = std::make_unique<QWidget>();
    form->setObjectName(name);
    form->resize(80, 40);
    return form;
}

TEST(ShownForms, ShownHiddenClosedAndDestroyedFormsAreToldAfterTheAnswerWasKept) {
    TShownForms forms;
    auto form = Form();
    EXPECT_FALSE(forms.Shown(kName));
    form->show();
    EXPECT_TRUE(forms.Shown(kName));
    form->hide();
    EXPECT_FALSE(forms.Shown(kName));
    form->show();
    EXPECT_TRUE(forms.Shown(kName));
    form->close();
    EXPECT_FALSE(forms.Shown(kName));

    // Destroyed while shown, whatever it was told when it went.
    form->show();
    EXPECT_TRUE(forms.Shown(kName));
    form.reset();
    EXPECT_FALSE(forms.Shown(kName));

    // A dialog the operator answers.
    QDialog dialog;
    dialog.setObjectName(kName);
    EXPECT_FALSE(forms.Shown(kName));
    dialog.show();
    EXPECT_TRUE(forms.Shown(kName));
    dialog.reject();
    EXPECT_FALSE(forms.Shown(kName));
}

TEST(ShownForms, AnotherFormOfTheNameIsFoundWhenTheOneFoundGoes) {
    TShownForms forms;
    auto first = Form();
    auto second = Form();
    first->show();
    second->show();
    ASSERT_TRUE(forms.Shown(kName));
    // Whichever was found first goes; the other is still shown.
    first.reset();
    EXPECT_TRUE(forms.Shown(kName));
    second->hide();
    EXPECT_FALSE(forms.Shown(kName));
}

TEST(ShownForms, NamesOfShownFormsAndFormsTurnedPartsOfOthers) {
    TShownForms forms;
    auto form = Form(QStringLiteral("Other"));
    form->show();
    EXPECT_FALSE(forms.Shown(kName));
    EXPECT_TRUE(forms.Shown(QStringLiteral("Other")));
    // Renamed while shown: the old name is no longer shown, the new one is.
    form->setObjectName(kName);
    EXPECT_TRUE(forms.Shown(kName));
    EXPECT_FALSE(forms.Shown(QStringLiteral("Other")));
    form->setObjectName(QStringLiteral("Other"));
    EXPECT_FALSE(forms.Shown(kName));

    // Placed inside another window it is a part of that window, not a form; taken out again and shown it
    // is a form once more.
    form->setObjectName(kName);
    EXPECT_TRUE(forms.Shown(kName));
    auto host = Form(QStringLiteral("Host"));
    host->show();
    form->setParent(host.get());
    form->show();
    EXPECT_FALSE(forms.Shown(kName));
    form->setParent(nullptr);
    EXPECT_FALSE(forms.Shown(kName));
    form->show();
    EXPECT_TRUE(forms.Shown(kName));
}

TEST(ShownForms, FormsShownBeforeTheWatchBeganAreFound) {
    auto form = Form();
    form->show();
    TShownForms forms;
    EXPECT_TRUE(forms.Shown(kName));
    form->hide();
    EXPECT_FALSE(forms.Shown(kName));
}

} // namespace
