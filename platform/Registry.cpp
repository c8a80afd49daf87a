/*
 * Keeps registry keys and values in text files, one for the current user and two for the local
 * machine, the 32-bit view having its own. TRegistry holds only a position: root, access and
 * current path. Each read, write or open loads the whole file into a TStore under one process-wide
 * lock, works on that copy and, if it changed something, writes the whole file back. No parsed
 * data is kept between calls, so edits made to the file by others are seen at the next call.
 * OpenKey sets the path that later value calls use.
 */
#include "platform/Registry.h"

#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <mutex>
#include <vector>

namespace platform {

namespace {

// IsText tells which of Number and Text counts; the other is left at a default.
struct TStoredValue {
    QString Name; // empty for the key's default value
    bool IsText = false;
    int32_t Number = 0;
    QString Text;
};

// Path is relative to the root, with single backslashes and none at either end; an empty path is
// the root itself.
struct TStoredKey {
    QString Path;
    std::vector<TStoredValue> Values;
};

struct TStore {
    std::vector<TStoredKey> Keys;
};

// One lock for every store: a call reads the file, and a write rewrites it, as one step.
std::mutex& StoreLock() {
    // Not recursive: a method that holds it must not call another that takes it.
    static std::mutex lock;
    return lock;
}

QString& FolderOverride() {
    static QString folder;
    return folder;
}

bool SameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Dropping empty parts makes "\Software\\App\" and "Software\App" the same key.
QString NormalizePath(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Line breaks would split a section header; nothing else is refused.
bool ValidKeyPath(const QString& path) {
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

// Line breaks must be escaped because LoadStore splits the file into lines before it looks at
// quotes. Quotes and backslashes are escaped so that Unquote finds the true end: a"b is written as
// "a\"b".
QString Quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted text at pos (on its opening quote); pos ends after the closing quote.
bool Unquote(const QString& line, int& pos, QString& text) {
    if (pos >= line.size() || line[pos] != QLatin1Char('"')) return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        // A backslash at the end of the line has nothing to escape, so the text is malformed, as
        // it is with an unknown escape or no closing quote.
        if (++pos >= line.size()) return false;
        const QChar e = line[pos];
        if (e == QLatin1Char('\\') || e == QLatin1Char('"'))
            text += e;
        else if (e == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else
            return false;
    }
    return false;
}

// Accepts @="text", "name"="text" and "name"=dword:0000000a, with spaces allowed around the equals
// sign. On false, value may be partly filled and must be dropped.
bool ParseValue(const QString& line, TStoredValue& value) {
    int pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        value.Name.clear();
        pos = 1;
    } else if (!Unquote(line, pos, value.Name)) {
        return false;
    }
    const QString rest = line.mid(pos).trimmed();
    if (!rest.startsWith(QLatin1Char('='))) return false;
    const QString data = rest.mid(1).trimmed();
    if (data.startsWith(QLatin1Char('"'))) {
        int at = 0;
        // The closing quote must end the line; anything after it makes the value invalid.
        if (!Unquote(data, at, value.Text) || at != data.size()) return false;
        value.IsText = true;
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString hex = data.mid(6);
        bool ok = false;
        const uint32_t number = hex.toUInt(&ok, 16);
        // At most eight digits, the width of 32 bits. The bits are kept as they are, so ffffffff
        // becomes -1.
        if (!ok || hex.isEmpty() || hex.size() > 8) return false;
        value.IsText = false;
        value.Number = static_cast<int32_t>(number);
        return true;
    }
    return false;
}

// A missing file is an empty store; false when the file cannot be read or is not in the store's form.
bool LoadStore(const QString& fileName, TStore& store) {
    // On false the store may hold the keys read before the bad line, so callers must not use or
    // save it.
    store.Keys.clear();
    if (fileName.isEmpty()) return false;
    QFile file(fileName);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString content = QString::fromUtf8(file.readAll());
    TStoredKey* current = nullptr;
    for (const QString& raw : content.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Comment lines are skipped and not stored, so the next save of this file drops them.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) return false;
            store.Keys.push_back({NormalizePath(line.mid(1, line.size() - 2)), {}});
            // Set again after each push_back, since the vector may move its elements when it
            // grows.
            current = &store.Keys.back();
            continue;
        }
        TStoredValue value;
        // A value before the first section has no key to belong to. One bad line rejects the whole
        // file, so a later save cannot silently lose what was not understood.
        if (current == nullptr || !ParseValue(line, value)) return false;
        current->Values.push_back(std::move(value));
    }
    return true;
}

bool SaveStore(const QString& fileName, const TStore& store) {
    if (fileName.isEmpty()) return false;
    // The first write on a machine may find no folder yet.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
    QString content;
    for (const TStoredKey& key : store.Keys) {
        content += QLatin1Char('[') + key.Path + QLatin1String("]\n");
        for (const TStoredValue& value : key.Values) {
            content += value.Name.isEmpty() ? QStringLiteral("@") : Quote(value.Name);
            content += QLatin1Char('=');
            // Written unsigned and padded to eight digits: 10 becomes dword:0000000a and -1
            // becomes dword:ffffffff, which ParseValue turns back into the same number.
            if (value.IsText)
                content += Quote(value.Text);
            else
                content += QStringLiteral("dword:%1")
                               .arg(static_cast<uint32_t>(value.Number), 8, 16, QLatin1Char('0'));
            content += QLatin1Char('\n');
        }
        content += QLatin1Char('\n');
    }
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failed save
    // leaves the old store whole. An earlier write error makes commit() return false.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(content.toUtf8());
    return file.commit();
}

// The pointer goes into store.Keys and holds only until a key is added.
TStoredKey* FindKey(TStore& store, const QString& path) {
    for (TStoredKey& key : store.Keys)
        if (SameName(key.Path, path)) return &key;
    return nullptr;
}

// A key also exists when only a key below it is stored: "A\B" makes "A" exist. The added backslash
// keeps "A\Bc" from counting as a child of "A\B".
bool KeyExistsIn(const TStore& store, const QString& path) {
    if (path.isEmpty()) return true;
    const QString below = path + QLatin1Char('\\');
    for (const TStoredKey& key : store.Keys)
        if (SameName(key.Path, path) || key.Path.startsWith(below, Qt::CaseInsensitive)) return true;
    return false;
}

// The search goes on through later sections with the same path, so a key split over several
// sections is read as one, the earliest match winning.
const TStoredValue* FindValue(const TStore& store, const QString& path, const QString& name) {
    for (const TStoredKey& key : store.Keys) {
        if (!SameName(key.Path, path)) continue;
        for (const TStoredValue& value : key.Values)
            if (SameName(value.Name, name)) return &value;
    }
    return nullptr;
}

// Reads the folder override without locking, so the calls in this class's methods are made with
// StoreLock held. An empty result means no folder is known, and LoadStore and SaveStore both
// refuse it.
QString StoreFileFor(TRegistryRoot root, uint32_t access) {
    QString folder = FolderOverride();
    if (folder.isEmpty()) {
        const QString base = EnvironmentVariable(
            root == HKEY_CURRENT_USER ? QStringLiteral("APPDATA") : QStringLiteral("ALLUSERSPROFILE"));
        if (base.isEmpty()) return {};
        folder = base + QLatin1String("/Tesmara/Registry");
    }
    if (root == HKEY_CURRENT_USER) return folder + QLatin1String("/CurrentUser.ini");
    // The 32-bit flag matters for the local machine only; the current user has one file for both
    // views.
    return folder + ((access & KEY_WOW64_32KEY) != 0 ? QLatin1String("/LocalMachine32.ini")
                                                     : QLatin1String("/LocalMachine.ini"));
}

} // namespace

void SetRegistryFolder(const QString& folder) {
    std::lock_guard<std::mutex> guard(StoreLock());
    FolderOverride() = folder;
}

TRegistry::TRegistry(uint32_t access) : FAccess(access) {}

void TRegistry::SetRootKey(TRegistryRoot root) {
    // The current path belongs to the old root, so it must not carry over to the new one.
    CloseKey();
    FRoot = root;
}

QString TRegistry::StoreFile() const {
    // An open key stays with the access it was opened with, so its values keep coming from the
    // same file even if FAccess differs later.
    return StoreFileFor(FRoot, FKeyOpen ? FOpenAccess : FAccess);
}

QString TRegistry::Resolve(const QString& key) const {
    // With "Software\App" open, "Sub" gives "Software\App\Sub", while "\Sub" starts at the root
    // and gives "Sub".
    if (key.startsWith(QLatin1Char('\\'))) return NormalizePath(key);
    return NormalizePath(FCurrentPath + QLatin1Char('\\') + key);
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    const QString path = Resolve(key);
    if (!ValidKeyPath(path)) return false;
    std::lock_guard<std::mutex> guard(StoreLock());
    const QString file = StoreFileFor(FRoot, FAccess);
    TStore store;
    if (!LoadStore(file, store)) return false;
    if (!KeyExistsIn(store, path)) {
        if (!canCreate) return false;
        // Only the key itself gets a section; its parents exist through KeyExistsIn.
        store.Keys.push_back({path, {}});
        if (!SaveStore(file, store)) return false;
    }
    // Set only after success, so a failed OpenKey leaves the previously open key in place.
    FKeyOpen = true;
    FOpenAccess = FAccess;
    FCurrentPath = path;
    return true;
}

void TRegistry::CloseKey() {
    FKeyOpen = false;
    FOpenAccess = 0;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString& key) const {
    const QString path = Resolve(key);
    std::lock_guard<std::mutex> guard(StoreLock());
    TStore store;
    return LoadStore(StoreFileFor(FRoot, FAccess), store) && KeyExistsIn(store, path);
}

bool TRegistry::ValueExists(const QString& name) const {
    std::lock_guard<std::mutex> guard(StoreLock());
    TStore store;
    // Without an open key the path is empty, so this looks among the root's own values; the two
    // read methods do the same.
    return LoadStore(StoreFile(), store) && FindValue(store, FCurrentPath, name) != nullptr;
}

std::optional<int32_t> TRegistry::ReadInteger(const QString& name) const {
    std::lock_guard<std::mutex> guard(StoreLock());
    TStore store;
    if (!LoadStore(StoreFile(), store)) return std::nullopt;
    const TStoredValue* value = FindValue(store, FCurrentPath, name);
    // Types are not converted: a text "5" is no integer, and ReadString likewise refuses a number.
    if (value == nullptr || value->IsText) return std::nullopt;
    return value->Number;
}

std::optional<QString> TRegistry::ReadString(const QString& name) const {
    std::lock_guard<std::mutex> guard(StoreLock());
    TStore store;
    if (!LoadStore(StoreFile(), store)) return std::nullopt;
    const TStoredValue* value = FindValue(store, FCurrentPath, name);
    if (value == nullptr || !value->IsText) return std::nullopt;
    return value->Text;
}

bool TRegistry::WriteInteger(const QString& name, int32_t value) {
    return WriteValue(name, false, value, {});
}

bool TRegistry::WriteString(const QString& name, const QString& value) {
    return WriteValue(name, true, 0, value);
}

bool TRegistry::WriteValue(const QString& name, bool isText, int32_t number, const QString& text) {
    // Unlike reading, writing needs an open key, and the access it was opened with must include
    // KEY_SET_VALUE.
    if (!FKeyOpen || (FOpenAccess & KEY_SET_VALUE) == 0) return false;
    std::lock_guard<std::mutex> guard(StoreLock());
    const QString file = StoreFile();
    TStore store;
    // A store that cannot be read is not overwritten.
    if (!LoadStore(file, store)) return false;
    TStoredKey* key = FindKey(store, FCurrentPath);
    if (key == nullptr) {
        // Only implied by a key below it (or deleted meanwhile by someone else): give it a section.
        store.Keys.push_back({FCurrentPath, {}});
        key = &store.Keys.back();
    }
    TStoredValue* slot = nullptr;
    for (TStoredValue& existing : key->Values)
        if (SameName(existing.Name, name)) slot = &existing;
    if (slot == nullptr) {
        key->Values.push_back({name, isText, number, text});
    } else {
        // All three fields are replaced, so a write may change the value's type; the name keeps
        // its stored spelling.
        slot->IsText = isText;
        slot->Number = number;
        slot->Text = text;
    }
    return SaveStore(file, store);
}

} // namespace platform
