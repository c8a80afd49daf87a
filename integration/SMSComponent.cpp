/*
 * Sends text messages through the HTTP interfaces of configured vendors. A TVendorProfile holds a
 * vendor's address, account, parameter templates, error texts and number rules. SendSMS checks its
 * input, normalizes the number and queues a request that shares the profile; one worker thread,
 * started on first use, takes the requests in order. There SendRequest splits the text,
 * BuildParameters and Exchange send the parts one by one, ExtractResult reads the answer, and
 * RequestDone turns it into a code for OnResultEvent. FLock guards the queue, the vendor map, the
 * invoke counter and the stop and reset flags.
 */
#include "integration/SMSComponent.h"

#include "core/ExceptionHandling.h"
#include "platform/Registry.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <pugixml.hpp>

#include <climits>
#include <cstring>

namespace {

// The index is the result code: ResolveErrorLabel reads by it and ResolveErrorCode returns it. The
// order must also match the texts in GetErrorDescription; SMSERR_COMMS, for example, is entry 13
// in both.
const char* const SMSLabels[] = {
    "SMS_SUCCESS",           "SMSERR_NOVENDOR",       "SMSERR_NORECIPIENT",   "SMSERR_NOFROM",
    "SMSERR_NOTEXT",         "SMSERR_MSGLIMITEXCEED", "SMSERR_ACCOUNT",       "SMSERR_PARAM",
    "SMSERR_CREDIT",         "SMSERR_INTERNAL",       "SMSERR_INVALIDNUMBER", "SMSERR_MSGEXPIRED",
    "SMSERR_INVALIDREQUEST", "SMSERR_COMMS",          "SMSERR_GENERAL",       "SMSERR_INVALIDNUMPROC"};

// Shared hooks: set by the component, read by every SMS object.
TSMSDebugEvent GDebugHook;
// Both hooks are global to the program, so they serve one TSMSComponent at a time: a second one
// would take them over, and destroying either clears them for both.
TSMSDebugEvent GErrorHook;

void SMSDebug(const QString& text, int32_t invokeId) {
    if (GDebugHook) GDebugHook(text, invokeId);
}
void SMSError(const QString& text) {
    if (GErrorHook) GErrorHook(text, 0);
}

QString Hex2(uint32_t v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// keepBrackets: template text, whose placeholders must survive; values encode them.
QString Encode(const QString& text, bool keepBrackets) {
    // Characters up to 0xFF become one byte of that value, higher ones their UTF-8 bytes: "é"
    // gives %E9, "€" gives %E2%82%AC and a space gives +. Runs of higher characters are collected
    // first, because a surrogate pair converts properly only when both halves are together.
    QString out;
    QString wide;
    const auto flushWide = [&] {
        // The cast matters where char is signed: byte 0xE2 would otherwise widen to 0xFFFFFFE2 and
        // print eight digits.
        for (const char b : wide.toUtf8())
            out += QLatin1Char('%') + Hex2(uint8_t(b));
        wide.clear();
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0xFF) {
            wide += c;
            continue;
        }
        // Collected wide characters go out before this one, or the text would change its order.
        flushWide();
        if (u == ' ')
            out += QLatin1Char('+');
        else if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '*' ||
                 u == '-' || u == '.' || u == '@' || u == '_' || (keepBrackets && (u == '[' || u == ']')))
            out += c;
        else
            out += QLatin1Char('%') + Hex2(u);
    }
    flushWide();
    return out;
}

// Four hex digits for each UTF-16 unit: "A€" gives 004120AC. The result needs no further escaping,
// so BuildParameters sends it without Encode.
QString Hex4(const QString& text) {
    QString out;
    for (const QChar c : text)
        out += QStringLiteral("%1").arg(uint32_t(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
    return out;
}

// The returned text is unprotected and belongs to the caller, who has to wipe it, as
// BuildParameters, Mask and Exchange do. A null secret gives an empty string.
QString Plain(const ISecureStringPtr& secret) {
    if (!secret) return {};
    IPlainStringPtr plain = secret->Retrieve();
    // A copy of its own: releasing the plain text wipes the buffer it shares.
    const QString shared = plain ? plain->ToString() : QString();
    const QString text(shared.constData(), shared.size());
    secret->Release(plain);
    return text;
}

// The proxy for a vendor URL, from the environment as this platform configures one: https_proxy or
// http_proxy by the URL's scheme, none for a host listed (or a suffix listed) in no_proxy.
QNetworkProxy ProxyFor(const QUrl& url) {
    // The name is read as given, in lower case; its upper-case form counts only when that one is
    // unset or empty.
    const auto env = [](const char* name) {
        QByteArray v = qgetenv(name);
        if (v.isEmpty()) v = qgetenv(QByteArray(name).toUpper().constData());
        return QString::fromLocal8Bit(v).trimmed();
    };
    const QString host = url.host().toLower();
    for (QString entry : env("no_proxy").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*")) return QNetworkProxy::NoProxy;
        // ".example.org" and "example.org" mean the same. The dot added in the suffix test lets
        // sms.example.org match but not myexample.org.
        if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
        if (!entry.isEmpty() && (host == entry || host.endsWith(QLatin1Char('.') + entry)))
            return QNetworkProxy::NoProxy;
    }
    const QString proxyText = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                                  ? env("https_proxy")
                                  : env("http_proxy");
    if (proxyText.isEmpty()) return QNetworkProxy::NoProxy;
    // The text may lack a scheme, as in "proxy:3128"; with no port given, 8080 is used below. The
    // proxy is addressed as an HTTP proxy for https vendor URLs too.
    const QUrl proxy = QUrl::fromUserInput(proxyText);
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(8080)), proxy.userName(),
                         proxy.password());
}

} // namespace

// SendSMS calls this while queuing, so a request keeps the settings of that moment. If the
// registry key cannot be opened, the user name stays empty and Exchange leaves the account from
// the environment's proxy URL in place.
TSMSProxySettings SMSReadProxySettings(const QUrl& vendorUrl) {
    TSMSProxySettings settings;
    settings.Proxy = ProxyFor(vendorUrl);
    // The proxy account is the user's own setting; the password is held only as a secure string.
    platform::TRegistry registry(platform::KEY_READ);
    registry.SetRootKey(platform::HKEY_CURRENT_USER);
    if (registry.OpenKey(QStringLiteral("\\SOFTWARE\\Keldry\\Fenmoor\\Configuration\\Defaults"), false)) {
        settings.UserName = registry.ReadString(QStringLiteral("Proxy Username")).value_or(QString());
        QString password = registry.ReadString(QStringLiteral("Proxy Password")).value_or(QString());
        settings.Password = CreateSecureString(password);
    }
    return settings;
}

QString SMSURLEncode(const QString& text) {
    return Encode(text, false);
}

// ---- number processor ----

TNumberProcessor::TNumberProcessor()
    : Modifiers{{QStringLiteral("(\\+)"), {}},
                {QStringLiteral("(\\(0\\))|(\\(0)|(0\\))"), {}},
                {QStringLiteral("(\\s)"), {}},
                {QStringLiteral("([^0-9])"), {}}},
      NumFormats{QStringLiteral("^\\d{4,18}$")} {}

// Rewrites number in place, each modifier working on the output of the one before. With the
// default rules "+44 (0)20 123" becomes "44 (0)20 123", "44 20 123" and then "4420123", whose
// seven digits fit the 4 to 18 allowed. The "(0)" rule has to run before the one that drops all
// non-digits, or its zero would stay in the number.
int32_t TNumberProcessor::Process(QString& number, int32_t invokeId) const {
    for (const TNumberModifier& m : Modifiers) {
        SMSDebug(QStringLiteral("NumberProcessor.Process: Modifying \"") + number +
                     QStringLiteral("\" with \"") + m.Expression + QStringLiteral("\" using \"") +
                     m.Replacement + QLatin1Char('"'),
                 invokeId);
        const QRegularExpression re(m.Expression);
        // Expressions may come from the vendor's XML, so one that does not compile ends the run,
        // with the number possibly already modified by earlier rules.
        if (!re.isValid()) {
            SMSError(QStringLiteral("TNumberProcessor.Process.GPF(") + re.errorString() + QLatin1Char(')'));
            return SMSERR_INVALIDNUMPROC;
        }
        // The replacement is literal: no group references.
        QString out;
        // Marks the end of the last match: the loop copies the stretch up to the next match and
        // adds the replacement, and the tail follows after the loop.
        qsizetype at = 0;
        for (auto it = re.globalMatch(number); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            out += number.mid(at, match.capturedStart() - at) + m.Replacement;
            at = match.capturedEnd();
        }
        number = out + number.mid(at);
    }
    for (const QString& format : NumFormats) {
        SMSDebug(QStringLiteral("NumberProcessor.Process: Matching \"") + number +
                     QStringLiteral("\" with \"") + format + QLatin1Char('"'),
                 invokeId);
        const QRegularExpression re(format);
        if (!re.isValid()) {
            SMSError(QStringLiteral("TNumberProcessor.Process.GPF(") + re.errorString() + QLatin1Char(')'));
            return SMSERR_INVALIDNUMPROC;
        }
        // One matching format is enough. With no match, or an empty list, the number is refused.
        if (re.match(number).hasMatch()) return SMS_SUCCESS;
    }
    return SMSERR_INVALIDNUMBER;
}

// ---- vendor profile ----

void TVendorProfile::SetXMLString(const QString& xml) {
    // Blank XML leaves the profile as it was, including its number rules.
    if (xml.trimmed().isEmpty()) return;
    pugi::xml_document doc;
    const QByteArray utf8 = xml.toUtf8();
    // Unreadable XML counts as an empty document: labels and errors are then cleared below, while
    // the number rules stay, since they are replaced only when their element has content.
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()))) doc.reset();
    // Finds the first element of that name at any depth, with letter case significant. A missing
    // one gives a null node, whose children form an empty range.
    const auto first = [&doc](const char* name) {
        return doc.find_node([name](const pugi::xml_node& n) {
            return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
        });
    };
    const auto text = [](const pugi::xml_node& n) { return QString::fromUtf8(n.text().get()); };
    Labels.clear();
    for (const pugi::xml_node& c : first("labels").children())
        if (c.type() == pugi::node_element) Labels.emplace_back(QString::fromUtf8(c.name()), text(c));
    Errors.clear();
    ErrorOrder.clear();
    // Maps the vendor's text to the code its element names: SMSERR_CREDIT holding "No funds"
    // stores 8 under "No funds", and an unknown element name stores -1. ErrorOrder keeps document
    // order, which is the order ExtractResult tries. When a text occurs twice, the first sets its
    // position and the last its code.
    for (const pugi::xml_node& c : first("errors").children()) {
        if (c.type() != pugi::node_element) continue;
        const QString key = text(c);
        if (key.trimmed().isEmpty()) continue;
        if (!Errors.count(key)) ErrorOrder << key;
        Errors[key] = TSMSComponent::ResolveErrorCode(QString::fromUtf8(c.name()));
    }
    const pugi::xml_node modifiers = first("modifiers");
    if (modifiers.first_child()) {
        NumberProcessor.Modifiers.clear();
        // A modifier without a replace attribute gets an empty replacement, so its matches are
        // deleted.
        for (const pugi::xml_node& c : modifiers.children())
            if (c.type() == pugi::node_element)
                NumberProcessor.Modifiers.push_back(
                    {text(c), QString::fromUtf8(c.attribute("replace").value())});
    }
    const pugi::xml_node formats = first("numformats");
    if (formats.first_child()) {
        NumberProcessor.NumFormats.clear();
        for (const pugi::xml_node& c : formats.children())
            if (c.type() == pugi::node_element) NumberProcessor.NumFormats << text(c);
    }
    XMLString = xml;
}

int32_t TVendorProfile::GetNoOfSMS(const QString& text) const {
    // A limit of zero or less yields no parts: SendRequest then sends nothing, and the request
    // ends as SMSERR_GENERAL.
    if (MaxChars <= 0) {
        SMSError(QStringLiteral("TVendorProfile.GetNoOfSMS.GPF(Division by zero)"));
        return 0;
    }
    // Rounds up: with MaxChars 160, 160 characters make one message and 161 make (161 + 159) / 160
    // = 2. Empty text gives 0.
    return int32_t((text.size() + MaxChars - 1) / MaxChars);
}

// Builds one name=value pair for each label and joins them with "&". With template "sms:[TO]!" and
// number 4420123 the segments are "sms:", the value and "!", which gives sms%3A4420123%21. The
// returned string can hold the password, so the caller has to wipe it, as SendRequest does.
QString TVendorProfile::BuildParameters(const QString& toNumber, const QString& fromText, bool withoutAccount,
                                        const QString& partText) const {
    struct TPlaceholder {
        const char* Name;
        QString Value; // already in its wire form
        bool Use;
    };
    QString password = withoutAccount ? QString() : Plain(Password);
    TPlaceholder placeholders[] = {
        {"[USERNAME]", Encode(UserName.trimmed(), false), !withoutAccount},
        {"[PASSWORD]", withoutAccount ? QString() : Encode(password.trimmed(), false), !withoutAccount},
        {"[TO]", Encode(toNumber.trimmed(), false), true},
        {"[FROM]", Encode(fromText.trimmed(), false), true},
        {"[TEXT]", Encode(partText.trimmed(), false), true},
        {"[HEX4TEXT]", Hex4(partText.trimmed()), true},
    };
    QStringList pairs;
    for (const auto& [name, templ] : Labels) {
        // Segments of the template: literal text (searched for placeholders) or a value (never searched
        // again, so a message that itself holds a placeholder is sent as written).
        std::vector<std::pair<bool, QString>> parts{{true, templ.trimmed()}};
        for (const TPlaceholder& p : placeholders) {
            // Without the account, its two placeholders are not replaced and stay in the template
            // text.
            if (!p.Use) continue;
            const QString key = QString::fromLatin1(p.Name);
            for (size_t i = 0; i < parts.size(); ++i) {
                if (!parts[i].first) continue;
                const qsizetype at = parts[i].second.indexOf(key, 0, Qt::CaseInsensitive);
                if (at < 0) continue;
                // Both sides are copied out before parts[i] is overwritten; the two insertions
                // then keep the segments in reading order.
                const QString before = parts[i].second.left(at);
                const QString after = parts[i].second.mid(at + key.size());
                parts[i] = {true, before};
                parts.insert(parts.begin() + qsizetype(i) + 1, {false, p.Value});
                parts.insert(parts.begin() + qsizetype(i) + 2, {true, after});
                // A placeholder is replaced once for each label; a second [TO] in the same
                // template stays literal text.
                break;
            }
        }
        QString value;
        // Values are already encoded, and a second pass would turn %3A into %253A. Only the
        // literal segments are encoded here, with their brackets kept.
        for (const auto& [literal, text] : parts)
            value += literal ? Encode(text, true) : text;
        pairs << name + QLatin1Char('=') + value;
        WipeString(value);
        for (auto& part : parts)
            WipeString(part.second);
    }
    QString joined = pairs.join(QLatin1Char('&'));
    // The copies that held the password on the way go before their memory does.
    for (QString& pair : pairs)
        WipeString(pair);
    // Index 1 is the [PASSWORD] entry, so this line depends on the order of the array above.
    WipeString(placeholders[1].Value);
    WipeString(password);
    return joined;
}

bool TVendorProfile::ExtractResult(QString& response, QString& result) const {
    // The success text is looked for first, so a response that also holds an error text counts as
    // success. True comes back only for a listed vendor error; a response with neither is returned
    // whole, with false.
    const qsizetype p = SuccessText.isEmpty() ? -1 : response.indexOf(SuccessText);
    if (p >= 0) {
        const qsizetype lf = response.indexOf(QLatin1Char('\n'), p);
        const qsizetype cr = response.indexOf(QLatin1Char('\r'), p);
        const qsizetype q = std::min(lf, cr);
        // The text is cut at the line end only when both CR and LF follow. For "OK 17", CR, LF,
        // "bye" with success text "OK", p is 0, cr 5 and lf 6, so "OK 17" remains. With only one
        // kind of line end, all from the success text onward is kept.
        if (lf < 0 || cr < 0 || q == p || q == p + 1)
            response = response.mid(p);
        else
            response = response.mid(p, q - p);
        result = response;
        return false;
    }
    // The first listed text found in the response wins. The result is that text alone, which is
    // exactly the key RequestDone looks up in Errors.
    for (const QString& error : ErrorOrder) {
        if (response.contains(error)) {
            result = error;
            return true;
        }
    }
    result = response;
    return false;
}

QString TVendorProfile::Mask(QString text) const {
    QString plain = Plain(Password);
    QString password = plain.trimmed();
    WipeString(plain);
    const QString user = UserName.trimmed();
    // A vendor may echo the Basic credential it was sent: that is the account too, only encoded.
    QString credential = user + QLatin1Char(':') + password;
    QByteArray utf8 = credential.toUtf8();
    QByteArray basic = utf8.toBase64();
    // The order matters: the user name goes last, as it may be part of the others. With user bob
    // and password bob77, replacing bob first would leave 77 readable.
    QString secrets[] = {QString::fromLatin1(basic), password, user};
    WipeString(credential);
    WipeBytes(utf8);
    WipeBytes(basic);
    for (QString& secret : secrets) {
        if (secret.isEmpty() || secret == QLatin1String("Og==")) continue; // ":" alone hides nothing
        text.replace(secret, QStringLiteral("--removed--"));
        // A response may also repeat the parameters in their encoded form, where a password a+b
        // reads a%2Bb.
        QString encoded = Encode(secret, false);
        text.replace(encoded, QStringLiteral("--removed--"));
        WipeString(encoded);
    }
    for (QString& secret : secrets)
        WipeString(secret);
    return text;
}

QString TVendorProfile::LogURL() const {
    QUrl url(URL.trimmed());
    // An account written into the address itself, before the host, is replaced for the log.
    if (!url.userInfo().isEmpty()) url.setUserInfo(QStringLiteral("--removed--"));
    return url.toString();
}

// ---- component ----

TSMSComponent::TSMSComponent() {
    // The handlers are read when a message arrives, so they may be assigned after construction.
    // Messages from the worker reach them on the worker's thread.
    GDebugHook = [this](const QString& text, int32_t id) {
        if (OnDebugEvent) OnDebugEvent(text, id);
    };
    GErrorHook = [this](const QString& text, int32_t id) {
        if (OnErrorEvent) OnErrorEvent(text, id);
    };
}

TSMSComponent::~TSMSComponent() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Set under the lock, so the worker cannot miss it between testing its predicate and
        // falling asleep. The worker finishes the request in hand and then returns; requests still
        // waiting are not sent.
        FStop = true;
    }
    FWake.notify_all();
    if (FThread) FThread->wait();
    {
        // The worker's last step released this lock: taking it orders all it did before what follows
        // (QThread::wait alone does not show that to a race detector).
        std::lock_guard<std::mutex> guard(FLock);
    }
    // Cleared only after the worker has ended, because the hooks capture this object and the
    // worker logs through them.
    GDebugHook = nullptr;
    GErrorHook = nullptr;
}

void TSMSComponent::Debug(const QString& text, int32_t invokeId) const {
    SMSDebug(text, invokeId);
}
void TSMSComponent::Error(const QString& text) const {
    SMSError(text);
}

bool TSMSComponent::AddVendorDetails(const QString& ref, const QString& name, const QString& methodType,
                                     const QString& url, bool, const QString& userName, QString password,
                                     const QString& successText, int32_t maxChars,
                                     const QString& profileXML) {
    try {
        // SendSMS rejects a blank ref, so a vendor stored under one could not be used.
        if (ref.trimmed().isEmpty()) return false;
        auto profile = std::make_shared<TVendorProfile>();
        profile->Ref = ref;
        profile->Name = name;
        profile->MethodType = methodType;
        profile->URL = url;
        profile->UserName = userName;
        profile->Password = CreateSecureString(password);
        profile->SuccessText = successText;
        profile->MaxChars = maxChars;
        profile->SetXMLString(profileXML);
        // The account counts as used when a user name is set or a template asks for either part.
        // Plain http brings only an error message; the vendor is still added.
        bool usesAccount = !userName.trimmed().isEmpty();
        for (const auto& [label, templ] : profile->Labels)
            usesAccount = usesAccount || templ.contains(QLatin1String("[USERNAME]"), Qt::CaseInsensitive) ||
                          templ.contains(QLatin1String("[PASSWORD]"), Qt::CaseInsensitive);
        if (usesAccount &&
            QUrl(url.trimmed()).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
            Error(QStringLiteral("Component.AddVendorDetails: Vendor \"") + name +
                  QStringLiteral("\" sends its account over unencrypted http"));
        {
            // A request already queued keeps the profile it was made for.
            std::lock_guard<std::mutex> guard(FLock);
            FVendors[ref] = profile;
        }
        Debug(QStringLiteral("Component.AddVendorDetails: Added Vendor \"") + name +
              QStringLiteral("\" with Ref:") + ref + QStringLiteral(" MT: ") + methodType);
        return true;
    } catch (...) {
        Error(QStringLiteral("TSMSComponent.AddVendorDetails.GPF(") + CaughtExceptionText() +
              QLatin1Char(')'));
        return false;
    }
}

bool TSMSComponent::DeleteVendor(const QString& ref) {
    Debug(QStringLiteral("Component.DeleteVendor: Deleted Vendor with Ref:") + ref);
    std::lock_guard<std::mutex> guard(FLock);
    // Drops only the map's reference: a queued request holds its own and is still sent. False
    // means no vendor had this ref.
    return FVendors.erase(ref) != 0;
}

TVendorProfilePtr TSMSComponent::GetVendorProfile(const QString& ref, bool createIfMissing) {
    // Lookup and creation share one lock, so two threads asking for the same new ref get the same
    // profile. The shared pointer keeps it alive after DeleteVendor or a reset.
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FVendors.find(ref);
    if (it != FVendors.end()) return it->second;
    if (!createIfMissing || ref.trimmed().isEmpty()) return nullptr;
    auto profile = std::make_shared<TVendorProfile>();
    profile->Ref = ref;
    FVendors[ref] = profile;
    return profile;
}

int32_t TSMSComponent::GetNoOfSMS(const QString& ref, const QString& text) {
    const TVendorProfilePtr profile = GetVendorProfile(ref);
    return profile ? profile->GetNoOfSMS(text) : 0;
}

int32_t TSMSComponent::SendSMS(int32_t& invokeId, const QString& ref, const QString& messageText,
                               const QString& fromText, const QString& toNumber) {
    {
        // Each call uses up an ID, refused ones included, and the caller has it before the checks
        // begin. After INT_MAX the counter goes back to 1 instead of overflowing.
        std::lock_guard<std::mutex> guard(FLock);
        invokeId = FNextInvoke;
        FNextInvoke = FNextInvoke == INT_MAX ? 1 : FNextInvoke + 1;
    }
    Debug(QStringLiteral("Component.SendSMS: SMS Request Received, Invoke ID: ") + QString::number(invokeId),
          invokeId);
    // The first failing check decides: with both sender and text blank the answer is
    // SMSERR_NOFROM.
    int32_t code = SMS_SUCCESS;
    if (ref.trimmed().isEmpty())
        code = SMSERR_NOVENDOR;
    else if (toNumber.trimmed().isEmpty())
        code = SMSERR_NORECIPIENT;
    else if (fromText.trimmed().isEmpty())
        code = SMSERR_NOFROM;
    else if (messageText.trimmed().isEmpty())
        code = SMSERR_NOTEXT;
    if (code != SMS_SUCCESS) {
        Debug(QStringLiteral("Component.SendSMS: Invalid parameters passed"), invokeId);
        return code;
    }
    const TVendorProfilePtr profile = GetVendorProfile(ref);
    // The method is compared exactly, so "get" in lower case is refused just like an unknown
    // vendor.
    if (!profile ||
        (profile->MethodType != QLatin1String("GET") && profile->MethodType != QLatin1String("POST")) ||
        profile->URL.trimmed().isEmpty()) {
        Debug(QStringLiteral("Component.SendSMS: Vendor Interface could not be accessed"), invokeId);
        return SMSERR_NOVENDOR;
    }
    TRequest request;
    request.InvokeID = invokeId;
    request.Profile = profile;
    request.ToNumber = toNumber;
    // Works on the request's copy, so the caller's number keeps its form.
    code = profile->NumberProcessor.Process(request.ToNumber, invokeId);
    if (code != SMS_SUCCESS) {
        Debug(QStringLiteral("Component.SendSMS: Destination number is an invalid format"), invokeId);
        return code;
    }
    request.FromText = fromText;
    request.MessageText = messageText;
    request.ProxySettings = SMSReadProxySettings(QUrl(profile->URL.trimmed()));
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQueue.push_back(std::move(request));
        // Tested under the same lock as the queue, so two first callers cannot start two workers.
        if (!FThread) {
            FThread.reset(QThread::create([this] { Run(); }));
            FThread->start();
        }
    }
    Debug(QStringLiteral("Component.SendSMS: SMS Request Queued, Invoke ID: ") + QString::number(invokeId),
          invokeId);
    FWake.notify_all();
    // Success here means queued. The vendor's answer comes later through OnResultEvent, on the
    // worker's thread.
    return SMS_SUCCESS;
}

void TSMSComponent::Reset() {
    Debug(QStringLiteral("Component.Reset: Reseting Component Started"));
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Only a flag: the worker clears the vendors once its queue is empty, so queued requests
        // go first. Several calls before that moment lead to one reset.
        FResetRequested = true;
        if (!FThread) {
            FThread.reset(QThread::create([this] { Run(); }));
            FThread->start();
        }
    }
    FWake.notify_all();
}

int32_t TSMSComponent::OutstandingRequests() const {
    std::lock_guard<std::mutex> guard(FLock);
    // Includes the request being sent, which Run leaves at the front until it is done.
    return int32_t(FQueue.size());
}

void TSMSComponent::Run() {
    for (;;) {
        try {
            std::unique_lock<std::mutex> lock(FLock);
            // The predicate is checked under the lock: a request queued meanwhile is never missed.
            FWake.wait(lock, [this] { return FStop || !FQueue.empty() || FResetRequested; });
            if (FStop) return;
            if (!FQueue.empty()) {
                TRequest request = FQueue.front(); // stays listed (outstanding) until done
                // Sending runs without the lock, so other threads can queue meanwhile, and a
                // result handler can call SendSMS without blocking on this non-recursive mutex.
                lock.unlock();
                try {
                    SendRequest(request);
                    RequestDone(request);
                } catch (...) {
                    Error(QStringLiteral("TSMSRunTimeThread.Execute.GPF(") + CaughtExceptionText() +
                          QLatin1Char(')'));
                }
                lock.lock();
                // The front is still the same request: other threads only append, and this one
                // alone removes. An exception from sending leads here too, so a failing request is
                // not tried again.
                FQueue.pop_front();
                continue;
            }
            // Reached only with an empty queue. The lock is released before the event below, so
            // its handler may call back into the component.
            FResetRequested = false;
            FVendors.clear();
            lock.unlock();
            Debug(QStringLiteral("Component.Reset: Reseting Component Finished"));
            if (OnResetEvent) OnResetEvent();
        } catch (...) {
            // One failed pass does not end the sender.
            Error(QStringLiteral("TSMSRunTimeThread.Execute.GPF(") + CaughtExceptionText() +
                  QLatin1Char(')'));
        }
    }
}

void TSMSComponent::SendRequest(TRequest& request) {
    const TVendorProfile& profile = *request.Profile;
    const int32_t parts = profile.GetNoOfSMS(request.MessageText);
    for (int32_t i = 0; i < parts; ++i) {
        // With MaxChars 160 and 200 characters the parts start at 0 and 160, and mid shortens the
        // last one to 40.
        const QString part = request.MessageText.mid(qsizetype(i) * profile.MaxChars, profile.MaxChars);
        QString params = profile.BuildParameters(request.ToNumber, request.FromText, false, part);
        QString response = Exchange(request, params);
        WipeString(params);
        QString result;
        const bool vendorError = profile.ExtractResult(response, result);
        // Each part overwrites the result of the one before, so RequestDone judges the last part
        // sent.
        request.ResultText = result;
        // A vendor error ends the message, also when the error text is the whole response.
        if (vendorError) break;
    }
}

namespace {

// The scheme, host and port of a URL: what decides whether an address is the vendor's own.
QString SMSOrigin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // A missing port becomes the scheme's default, so an https address without a port and one with
    // :443 give the same text.
    const int port = url.port(scheme == QLatin1String("https")  ? 443
                              : scheme == QLatin1String("http") ? 80
                                                                : -1);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

} // namespace

QString TSMSComponent::Exchange(const TRequest& sms, const QString& parameters) {
    const TVendorProfile& profile = *sms.Profile;
    const int32_t invokeId = sms.InvokeID;
    const bool post = profile.MethodType == QLatin1String("POST");
    const QString name =
        post ? QStringLiteral("Interface.SendByPost: ") : QStringLiteral("Interface.SendByGet: ");
    // The sent URL and body carry the account and the message: only the vendor's address is logged.
    Debug(name + QStringLiteral("Sending request to \"") + profile.LogURL() + QLatin1Char('"'), invokeId);
    QString proxyPassword = Plain(sms.ProxySettings.Password);
    QString password = Plain(profile.Password);
    const QString user = profile.UserName;
    // The encoded values are ASCII, so Latin-1 carries them unchanged. For GET the same text goes
    // into the URL's query instead.
    QByteArray body = post ? parameters.toLatin1() : QByteArray();
    QByteArray credential;
    QByteArray authorization;
    const auto mask = [&](const QString& text) {
        QString masked = profile.Mask(text);
        if (!proxyPassword.isEmpty()) masked.replace(proxyPassword, QStringLiteral("*****"));
        return masked;
    };
    QString result;
    {
        // Created here because network objects belong to the thread that uses them, and this runs
        // on the worker. The enclosing block destroys it before the wipes below.
        QNetworkAccessManager manager;
        QUrl url(post ? profile.URL.trimmed() : profile.URL.trimmed() + QLatin1Char('?') + parameters);
        QNetworkProxy proxy = sms.ProxySettings.Proxy;
        // The user's own proxy account, when a name is set, replaces the one from the
        // environment's proxy URL.
        if (proxy.type() != QNetworkProxy::NoProxy && !sms.ProxySettings.UserName.trimmed().isEmpty()) {
            proxy.setUser(sms.ProxySettings.UserName);
            proxy.setPassword(proxyPassword);
        }
        manager.setProxy(proxy);
        bool credentialsSent = false;
        for (;;) {
            QNetworkRequest request(url);
            // The account goes to the vendor's own address only: a redirect elsewhere is refused, not
            // followed with the Authorization header and the body that hold it.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::SameOriginRedirectPolicy);
            // The first request goes without the header; a 401 answer sets the flag and repeats
            // the request with it. The flag also limits the loop to two rounds.
            if (credentialsSent) {
                if (authorization.isEmpty()) {
                    // Three UTF-8 bytes at most for each UTF-16 unit, plus the colon. With the
                    // room reserved, appending does not reallocate and leave unwiped copies
                    // behind; the 6 added below is the length of "Basic ".
                    credential.reserve((user.size() + password.size()) * 3 + 1);
                    credential += user.toUtf8();
                    credential += ':';
                    QByteArray utf8 = password.toUtf8();
                    credential += utf8;
                    WipeBytes(utf8);
                    QByteArray encoded = credential.toBase64();
                    authorization.reserve(encoded.size() + 6);
                    authorization += "Basic ";
                    authorization += encoded;
                    WipeBytes(encoded);
                }
                request.setRawHeader("Authorization", authorization);
            }
            QNetworkReply* reply;
            if (post) {
                request.setHeader(QNetworkRequest::ContentTypeHeader,
                                  QStringLiteral("application/x-www-form-urlencoded"));
                reply = manager.post(request, body);
            } else {
                reply = manager.get(request);
            }
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // A reply that has already finished would not signal again, and the loop would wait
            // for ever. The local loop is needed because Run has no event loop of its own.
            if (!reply->isFinished()) loop.exec();
            // What is needed later is copied out before the reply is deleted.
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QString text = QString::fromUtf8(reply->readAll());
            const QString errorText = reply->errorString();
            const QNetworkReply::NetworkError error = reply->error();
            const QUrl target = QUrl::fromEncoded(reply->rawHeader("Location"));
            delete reply;
            if (error == QNetworkReply::InsecureRedirectError) {
                Error(name + QStringLiteral("Vendor \"") + profile.Name +
                      QStringLiteral("\" redirected the request to \"") + SMSOrigin(url.resolved(target)) +
                      QStringLiteral(
                          "\", another address than its own: not followed, the account goes only to \"") +
                      SMSOrigin(url) + QLatin1Char('"'));
                result = QStringLiteral("SMSERR_COMMS");
                break;
            }
            // Without a status code no HTTP answer came. The label is handed on as if it were the
            // vendor's text, and RequestDone resolves it to 13 unless the profile maps it
            // otherwise.
            if (!status.isValid()) {
                Debug(name + mask(errorText), invokeId);
                result = QStringLiteral("SMSERR_COMMS");
                break;
            }
            // Credentials go once; a vendor that still refuses them ends the attempt.
            if (status.toInt() == 401 && !credentialsSent) {
                Debug(name + QStringLiteral("HTTP Response 401 - Adding Server Authentication"), invokeId);
                credentialsSent = true;
                continue;
            }
            Debug(QStringLiteral("Interface.SendSMS: Website Response = \"") + mask(text) + QLatin1Char('"'),
                  invokeId);
            // Other statuses, a 500 or a second 401 included, hand on the body: the text decides
            // the outcome, not the status.
            result = text;
            break;
        }
    }
    // The manager and its requests are gone: these copies of the account are the last ones.
    WipeBytes(authorization);
    WipeBytes(credential);
    WipeBytes(body);
    WipeString(password);
    WipeString(proxyPassword);
    return result;
}

void TSMSComponent::RequestDone(TRequest& request) {
    const TVendorProfile& profile = *request.Profile;
    int32_t code = SMSERR_GENERAL;
    const QString& result = request.ResultText;
    if (!profile.SuccessText.isEmpty() && result.contains(profile.SuccessText)) {
        Debug(QStringLiteral("Component.SendSMS: Send was a success"), request.InvokeID);
        code = SMS_SUCCESS;
    } else {
        Debug(QStringLiteral("Component.SendSMS: Vendor Result: ") + profile.Mask(result), request.InvokeID);
        // The lookup needs the exact text, which ExtractResult supplies for a listed error. A
        // stored -1 fails the range test, and the result is then tried as a label itself.
        const auto mapped = profile.Errors.find(result);
        if (mapped != profile.Errors.end() && mapped->second >= 0 && mapped->second <= 15)
            code = mapped->second;
        else if (ResolveErrorCode(result) >= 0)
            code = ResolveErrorCode(result);
        // Tells a listed text that is mapped to SMSERR_GENERAL from the same code left as the
        // default.
        if (code != SMSERR_GENERAL || (mapped != profile.Errors.end() && mapped->second == SMSERR_GENERAL))
            Debug(QStringLiteral("Component.SendSMS: Standard Result: ") + ResolveErrorLabel(code),
                  request.InvokeID);
        else
            Debug(QStringLiteral("Component.SendSMS: No error mapping could be found for the Vendor Error."),
                  request.InvokeID);
    }
    try {
        // A handler's exception is logged here and goes no further; the outcome of the request is
        // already settled.
        if (OnResultEvent) OnResultEvent(request.InvokeID, code, result);
    } catch (...) {
        Error(QStringLiteral("TSMSComponent.ThreadEvent.GPF(") + CaughtExceptionText() + QLatin1Char(')'));
    }
}

void TSMSComponent::GetErrorDescription(int32_t code, QString& text) {
    static const char* const texts[] = {
        "The SMS was sent successfully",
        "The specified vendor does not exist",
        "A recipient has not been specified",
        "An originating ID must be specified",
        "No message text has be passed",
        "The message text length is incompatible with the selected Vendor",
        "Login/Account related error",
        "A parameter has been misconfigured",
        "Credit Related Error",
        "An Internal Process",
        "Invalid Number",
        nullptr,
        "Error Invalid Request",
        "A communication error between vendor and SMS API has occurred",
        "General Error",
        "An error whilst using the number processor regular expressions occurred"};
    // For codes outside 0 to 15, and for 11, whose entry is null, text keeps what the caller had
    // in it.
    if (code < 0 || code > 15 || !texts[code]) return;
    text = QString::fromLatin1(texts[code]);
}

QString TSMSComponent::ResolveErrorLabel(int32_t code) {
    if (code < 0 || code > 15) return QStringLiteral("NO ASSOCIATED LABEL");
    return QString::fromLatin1(SMSLabels[code]);
}

int32_t TSMSComponent::ResolveErrorCode(const QString& label) {
    // Compares labels 0 to 14 in any letter case. Other text gives -1, and so does
    // SMSERR_INVALIDNUMPROC at 15; RequestDone tests for a negative value before using the code.
    for (int32_t i = 0; i <= 14; ++i)
        if (label.compare(QLatin1String(SMSLabels[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
}
