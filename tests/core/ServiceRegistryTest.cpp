// Process-wide services by interface: the absent form while none is registered, replacing and
// withdrawing, an owner withdrawing only its own, scoped registrations, and the table of required ones.

#include "core/ServiceRegistry.h"

#include "TestSupport.h"
#include "core/LoggingFrontEnd.h"
#include "support/TraceLogCapture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class IGreeter {
public:
    static constexpr const char* ServiceName = "IGreeter";
    class TAbsent;
    virtual ~IGreeter() = default;
    virtual int Greet() = 0;
};

class IGreeter::TAbsent final : public IGreeter {
public:
    int Greet() override { return -1; }
};

class ICounter {
public:
    static constexpr const char* ServiceName = "ICounter";
    class TAbsent;
    virtual ~ICounter() = default;
    virtual int Count() = 0;
};

class ICounter::TAbsent final : public ICounter {
public:
    int Count() override { return 0; }
};

class Greeter : public IGreeter {
public:
    explicit Greeter(int answer) : FAnswer(answer) {}
    int Greet() override { return FAnswer; }

private:
    int FAnswer;
};

class Counter : public ICounter {
public:
    int Count() override { return 7; }
};

// Every test starts and ends with both slots empty.
class ServiceRegistry : public ::testing::Test {
protected:
    void SetUp() override { WithdrawAll(); }
    void TearDown() override { WithdrawAll(); }
    static void WithdrawAll() {
        GP_RegisterService<IGreeter>(nullptr);
        GP_RegisterService<ICounter>(nullptr);
    }
};

TEST_F(ServiceRegistry, RegisterReplaceAndWithdrawWithTheAbsentFormInBetween) {
    EXPECT_EQ(GP_FindService<IGreeter>(), nullptr);
    EXPECT_EQ(GP_Service<IGreeter>().Greet(), -1);
    // The absent form is one object, whoever asks.
    EXPECT_EQ(&GP_Service<IGreeter>(), &GP_Service<IGreeter>());

    Greeter first(1), second(2);
    GP_RegisterService<IGreeter>(&first);
    EXPECT_EQ(GP_FindService<IGreeter>(), &first);
    EXPECT_EQ(GP_Service<IGreeter>().Greet(), 1);
    // Each interface has its slot of its own.
    EXPECT_EQ(GP_FindService<ICounter>(), nullptr);
    EXPECT_EQ(GP_Service<ICounter>().Count(), 0);

    GP_RegisterService<IGreeter>(&second);
    EXPECT_EQ(GP_Service<IGreeter>().Greet(), 2);

    GP_RegisterService<IGreeter>(nullptr);
    EXPECT_EQ(GP_FindService<IGreeter>(), nullptr);
    EXPECT_EQ(GP_Service<IGreeter>().Greet(), -1);
}

TEST_F(ServiceRegistry, AnOwnerWithdrawsOnlyItsOwnRegistration) {
    Greeter first(1), second(2);
    EXPECT_FALSE(GP_UnregisterService<IGreeter>(&first)); // nothing registered
    EXPECT_FALSE(GP_UnregisterService<IGreeter>(nullptr));

    GP_RegisterService<IGreeter>(&first);
    GP_RegisterService<IGreeter>(&second);
    EXPECT_FALSE(GP_UnregisterService<IGreeter>(&first)); // replaced: the successor stays
    EXPECT_EQ(GP_FindService<IGreeter>(), &second);

    EXPECT_TRUE(GP_UnregisterService<IGreeter>(&second));
    EXPECT_EQ(GP_FindService<IGreeter>(), nullptr);
}

TEST_F(ServiceRegistry, IfAbsentLeavesARegisteredServiceInPlace) {
    Greeter fake(1), own(2);
    EXPECT_FALSE(GP_RegisterServiceIfAbsent<IGreeter>(nullptr));
    EXPECT_EQ(GP_FindService<IGreeter>(), nullptr);

    GP_RegisterService<IGreeter>(&fake);
    EXPECT_FALSE(GP_RegisterServiceIfAbsent<IGreeter>(&own));
    EXPECT_EQ(GP_FindService<IGreeter>(), &fake);

    GP_RegisterService<IGreeter>(nullptr);
    EXPECT_TRUE(GP_RegisterServiceIfAbsent<IGreeter>(&own));
    EXPECT_EQ(GP_FindService<IGreeter>(), &own);
}

TEST_F(ServiceRegistry, ScopedRegistrationsPutBackWhatWasThereBefore) {
    Greeter outer(1), inner(2), inScope(3);
    {
        TScopedService<IGreeter> first(&outer);
        EXPECT_EQ(GP_Service<IGreeter>().Greet(), 1);
        {
            TScopedService<IGreeter> second(&inner);
            EXPECT_EQ(GP_Service<IGreeter>().Greet(), 2);
            // Whatever the code under test registers in the meantime, the scope's end restores.
            GP_RegisterService<IGreeter>(&inScope);
        }
        EXPECT_EQ(GP_FindService<IGreeter>(), &outer);
        {
            // A scope of nullptr withdraws for its lifetime.
            TScopedService<IGreeter> none(nullptr);
            EXPECT_EQ(GP_Service<IGreeter>().Greet(), -1);
        }
        EXPECT_EQ(GP_FindService<IGreeter>(), &outer);
    }
    EXPECT_EQ(GP_FindService<IGreeter>(), nullptr);
}

TEST_F(ServiceRegistry, RequirementTableNamesTheFirstMissingServiceAndWithdrawsEach) {
    static constexpr std::array<TServiceRequirement, 2> required = {RequiredService<IGreeter>(),
                                                                    RequiredService<ICounter>()};
    EXPECT_STREQ(required[0].Name, "IGreeter");
    EXPECT_STREQ(required[1].Name, "ICounter");

    ASSERT_NE(GP_FirstMissingService(required), nullptr);
    EXPECT_STREQ(GP_FirstMissingService(required)->Name, "IGreeter");

    Greeter greeter(1);
    Counter counter;
    GP_RegisterService<IGreeter>(&greeter);
    EXPECT_TRUE(required[0].Registered());
    EXPECT_FALSE(required[1].Registered());
    EXPECT_STREQ(GP_FirstMissingService(required)->Name, "ICounter");

    GP_RegisterService<ICounter>(&counter);
    EXPECT_EQ(GP_FirstMissingService(required), nullptr);
    EXPECT_EQ(GP_FirstMissingService({}), nullptr);

    // Withdrawing one leaves the others alone.
    required[0].Withdraw();
    EXPECT_EQ(GP_FindService<IGreeter>(), nullptr);
    EXPECT_EQ(GP_FindService<ICounter>(), &counter);
    EXPECT_STREQ(GP_FirstMissingService(required)->Name, "IGreeter");
}

} // namespace

namespace {

// An interface of its own: its absent form has not been used before this test.
class IAbsentProbe {
public:
    static constexpr const char* ServiceName = "IAbsentProbe";
    class TAbsent;
    virtual ~IAbsentProbe() = default;
    virtual int Probe() = 0;
};

class IAbsentProbe::TAbsent final : public IAbsentProbe {
public:
    int Probe() override { return 0; }
};

class RegisteredProbe final : public IAbsentProbe {
public:
    int Probe() override { return 1; }
};

// A service nobody composed is not silent: its absent form's first use while the trace log takes lines
// writes one line naming it, and no more after that; a registered service writes none.
TEST(ServiceRegistryAbsentTrace, TheFirstUseOfAnAbsentServiceWritesOneLineNamingIt) {
    testsupport::SandboxedProfile profile;
    GP_RemoveRuntimeTraceLog();
    testsupport::TraceLogCapture log;
    // Before the log takes lines the use is not marked: the line comes once it does.
    EXPECT_EQ(GP_Service<IAbsentProbe>().Probe(), 0);
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root()));
    RegisteredProbe probe;
    {
        const TScopedService<IAbsentProbe> registered(&probe);
        EXPECT_EQ(GP_Service<IAbsentProbe>().Probe(), 1);
    }
    for (int use = 0; use < 3; ++use)
        EXPECT_EQ(GP_Service<IAbsentProbe>().Probe(), 0);
    log.Close();
    const QString absentLine = QStringLiteral("\"GP_Service\",\"Service not available\",\"IAbsentProbe\"");
    const QStringList lines = log.Lines().filter(QStringLiteral("IAbsentProbe"));
    EXPECT_EQ(lines, QStringList{absentLine}) << log.Lines().join('\n').toStdString();

    // A trace log opened afresh in the same process (the next run of a test program, a log started again
    // from the settings) names the service again, once: a reader of that log alone still finds it.
    testsupport::TraceLogCapture again;
    ASSERT_NO_FATAL_FAILURE(again.Open(profile.Root() + QStringLiteral("/again")));
    for (int use = 0; use < 3; ++use)
        EXPECT_EQ(GP_Service<IAbsentProbe>().Probe(), 0);
    again.Close();
    EXPECT_EQ(again.Lines().filter(QStringLiteral("IAbsentProbe")), QStringList{absentLine})
        << again.Lines().join('\n').toStdString();
}

} // namespace
