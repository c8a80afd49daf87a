#pragma once
// Sends text messages through SMS vendors reached over HTTP. A request is checked and queued on the
// caller's thread; a worker thread runs the HTTP exchanges one at a time and reports each outcome as a
// standard result code.

#include "core/SecureString.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

enum : int32_t {
    SMS_SUCCESS,
    SMSERR_NOVENDOR,
    SMSERR_NORECIPIENT,
    SMSERR_NOFROM,
    SMSERR_NOTEXT,
    SMSERR_MSGLIMITEXCEED,
    SMSERR_ACCOUNT,
    SMSERR_PARAM,
    SMSERR_CREDIT,
    SMSERR_INTERNAL,
    SMSERR_INVALIDNUMBER,
    SMSERR_MSGEXPIRED,
    SMSERR_INVALIDREQUEST,
    SMSERR_COMMS,
    SMSERR_GENERAL,
    SMSERR_INVALIDNUMPROC,
};

// Str, InvokeID.
using TSMSDebugEvent = std::function<void(const QString& text, int32_t invokeId)>;
using TSMSResultEvent = std::function<void(int32_t invokeId, int32_t result, const QString& response)>;

struct TNumberModifier {
    QString Expression, Replacement;
};

class TNumberProcessor {
public:
    TNumberProcessor();
    // 0, SMSERR_INVALIDNUMBER or SMSERR_INVALIDNUMPROC; the number keeps its modifications.
    int32_t Process(QString& number, int32_t invokeId) const;
    std::vector<TNumberModifier> Modifiers;
    QStringList NumFormats;
};

class TVendorProfile {
public:
    QString Ref, Name, MethodType, URL, UserName, SuccessText;
    ISecureStringPtr Password;
    int32_t MaxChars = 0;
    std::vector<std::pair<QString, QString>> Labels; // name, template, in profile order
    std::map<QString, int32_t> Errors;               // vendor text -> standard code (-1 unknown)
    QStringList ErrorOrder;                          // the error texts in profile order
    TNumberProcessor NumberProcessor;
    QString XMLString;

    void SetXMLString(const QString& xml);
    int32_t GetNoOfSMS(const QString& text) const;
    // Form-encoded parameters for one part; without the account the placeholders for it stay.
    QString BuildParameters(const QString& toNumber, const QString& fromText, bool withoutAccount,
                            const QString& partText) const;
    // Cuts the success text's line out of a response; the result is that line, the first error text
    // found (then true), or the whole response.
    bool ExtractResult(QString& response, QString& result) const;
    // The vendor account's user and password (plain or encoded) hidden, for the log.
    QString Mask(QString text) const;
    // User info in the URL hidden, for the log.
    QString LogURL() const;
};
using TVendorProfilePtr = std::shared_ptr<TVendorProfile>;

// Form encoding: blank "+", "*-.0-9@A-Z_a-z" kept, every other unit "%XX"; units above 0xFF are
// written as the "%XX" bytes of their UTF-8 form.
QString SMSURLEncode(const QString& text);

// How a request reaches its vendor: the proxy for the vendor's URL (from the environment) and the
// user's proxy account (from the current user's settings), read when the request is made.
struct TSMSProxySettings {
    QNetworkProxy Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    QString UserName;
    ISecureStringPtr Password;
};
TSMSProxySettings SMSReadProxySettings(const QUrl& vendorUrl);

class TSMSComponent {
public:
    TSMSComponent();
    ~TSMSComponent();
    TSMSComponent(const TSMSComponent&) = delete;
    TSMSComponent& operator=(const TSMSComponent&) = delete;

    bool AddVendorDetails(const QString& ref, const QString& name, const QString& methodType,
                          const QString& url, bool option, const QString& userName, QString password,
                          const QString& successText, int32_t maxChars, const QString& profileXML);
    bool DeleteVendor(const QString& ref);
    TVendorProfilePtr GetVendorProfile(const QString& ref, bool createIfMissing = false);
    int32_t GetNoOfSMS(const QString& ref, const QString& text);
    int32_t SendSMS(int32_t& invokeId, const QString& ref, const QString& messageText,
                    const QString& fromText, const QString& toNumber);
    void Reset();
    int32_t OutstandingRequests() const;

    static void GetErrorDescription(int32_t code, QString& text);
    static QString ResolveErrorLabel(int32_t code);
    static int32_t ResolveErrorCode(const QString& label);

    TSMSDebugEvent OnDebugEvent;
    TSMSDebugEvent OnErrorEvent;
    TSMSResultEvent OnResultEvent;
    std::function<void()> OnResetEvent;

    // Exposed for tests: the next invoke id to hand out.
    void SetNextInvokeID(int32_t value) { FNextInvoke = value; }

private:
    struct TRequest {
        int32_t InvokeID = 0;
        TVendorProfilePtr Profile; // shared: deleting the vendor mid-send is safe
        QString ToNumber, FromText, MessageText, ResultText;
        TSMSProxySettings ProxySettings;
    };
    class TWorker;
    friend class TWorker;

    void Run();
    void SendRequest(TRequest& request);
    // One part through the vendor's HTTP interface; the response text, or "SMSERR_COMMS".
    QString Exchange(const TRequest& request, const QString& parameters);
    void RequestDone(TRequest& request);
    void Debug(const QString& text, int32_t invokeId = 0) const;
    void Error(const QString& text) const;

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::map<QString, TVendorProfilePtr> FVendors; // guarded by FLock
    std::deque<TRequest> FQueue;                   // guarded by FLock; the head is being sent
    bool FResetRequested = false;
    bool FStop = false;
    int32_t FNextInvoke = 1;
    std::unique_ptr<QThread> FThread;
};
