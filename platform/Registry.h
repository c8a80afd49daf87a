#pragma once
// Stand-in for the Windows registry: keys and values of the current user and of the machine, kept in INI
// files, with the machine's 64-bit and 32-bit views as separate stores.
//
// Stores (one file each): "CurrentUser.ini", "LocalMachine.ini" (default and 64-bit view) and
// "LocalMachine32.ini" (32-bit view). The current user's keys are one store for both views, as the user's
// software key is shared between the views on Windows. The files live in the folder SetRegistryFolder
// names, by default %APPDATA%/Tesmara/Registry (current user) and %ALLUSERSPROFILE%/Tesmara/Registry
// (machine), both read anew on every call.
//
// File form: one section per key, named by its full path ("[Software\IM Providers\Lync]"); a parent key
// exists while any key below it does. Values are "name"=... lines (@ for the key's default value) holding
// either a quoted text (\\, \", \n and \r escaped) or dword:XXXXXXXX. Key and value names compare without
// regard to case; "\" separates key names, and empty names between separators are dropped.
// A file that cannot be read as such is left alone: reads find nothing in it and writes to it fail.

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

enum TRegistryRoot : uint8_t { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Empty restores the default folders.
void SetRegistryFolder(const QString& folder);

// One reader or writer of keys and values, in the manner of a registry object: a root, an access mask
// (KEY_WOW64_32KEY chooses the 32-bit view) and at most one open key. Safe to use from several threads as
// long as each thread has its own object.
class TRegistry {
public:
    explicit TRegistry(uint32_t access = KEY_ALL_ACCESS);

    TRegistryRoot RootKey() const { return FRoot; }
    // Closes the open key.
    void SetRootKey(TRegistryRoot root);
    uint32_t Access() const { return FAccess; }
    // Applies to keys opened afterwards.
    void SetAccess(uint32_t access) { FAccess = access; }

    // A key path that starts with "\" is taken from the root, any other from the open key. With canCreate a
    // missing key is made (with its parents); otherwise a missing key is not opened.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    // Path of the open key from the root; empty when none (or the root itself) is open.
    QString CurrentPath() const { return FCurrentPath; }

    // Key paths as OpenKey takes them; value names of the open key (or of the root when none is open).
    bool KeyExists(const QString& key) const;
    bool ValueExists(const QString& name) const;
    // Nothing when the value is missing or of the other type.
    std::optional<int32_t> ReadInteger(const QString& name) const;
    std::optional<QString> ReadString(const QString& name) const;
    // False without KEY_SET_VALUE access, without an open key, or when the store cannot be written.
    bool WriteInteger(const QString& name, int32_t value);
    bool WriteString(const QString& name, const QString& value);

private:
    QString StoreFile() const;
    QString Resolve(const QString& key) const;
    bool WriteValue(const QString& name, bool isText, int32_t number, const QString& text);

    TRegistryRoot FRoot = HKEY_CURRENT_USER;
    uint32_t FAccess;
    uint32_t FOpenAccess = 0;
    bool FKeyOpen = false;
    QString FCurrentPath;
};

} // namespace platform
