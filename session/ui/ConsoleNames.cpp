/*
 * Converts between enumeration values and their listed texts, in both directions, for five
 * separate families. Each table is expanded from the same list macro as its enumeration, so a
 * value is also the index of its name. NameOf indexes a table and ValueOf searches one; the public
 * functions only pick the table and the result type.
 */
#include "session/ui/ConsoleNames.h"

#include <QtGlobal>

#include <array>

namespace {

#define CONSOLE_NAME_ENTRY(name) #name,
constexpr std::array<const char*, ConsoleActionCount> kActionNames{CONSOLE_ACTIONS(CONSOLE_NAME_ENTRY)};
constexpr std::array<const char*, ConsoleComponentCount> kComponentNames{
    CONSOLE_COMPONENTS(CONSOLE_NAME_ENTRY)};
constexpr std::array<const char*, DockPanelCount> kDockPanelNames{CONSOLE_DOCK_PANELS(CONSOLE_NAME_ENTRY)};
constexpr std::array<const char*, ConsoleFormCount> kFormNames{CONSOLE_FORMS(CONSOLE_NAME_ENTRY)};
constexpr std::array<const char*, ConsoleListCount> kListNames{CONSOLE_LISTS(CONSOLE_NAME_ENTRY)};
#undef CONSOLE_NAME_ENTRY

template <size_t N> QString NameOf(const std::array<const char*, N>& names, size_t value) {
    // An index past the end gives a null QString instead of reading beyond the table: with six
    // forms, cfLoginForm is 1 and gives "LoginForm", while 6 gives the null string.
    return value < N ? QString::fromLatin1(names[value]) : QString();
}

// The lists are short and asked rarely (a role change sets some sixty actions): a scan is enough.
template <class E, size_t N>
std::optional<E> ValueOf(const std::array<const char*, N>& names, const QString& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i])) return static_cast<E>(i);
    // No enumeration value can stand for "not found", since 0 is the first entry of its list.
    return std::nullopt;
}

} // namespace

QString ConsoleActionName(TConsoleAction action) {
    return NameOf(kActionNames, action);
}
QString ConsoleComponentName(TConsoleComponent component) {
    return NameOf(kComponentNames, component);
}
QString DockPanelName(TDockPanel panel) {
    return NameOf(kDockPanelNames, panel);
}
QString ConsoleFormName(TConsoleForm form) {
    return NameOf(kFormNames, form);
}
QString ConsoleListName(TConsoleList list) {
    return NameOf(kListNames, list);
}

std::optional<TConsoleAction> ConsoleActionOf(const QString& name) {
    return ValueOf<TConsoleAction>(kActionNames, name);
}
std::optional<TConsoleComponent> ConsoleComponentOf(const QString& name) {
    return ValueOf<TConsoleComponent>(kComponentNames, name);
}
std::optional<TDockPanel> DockPanelOf(const QString& name) {
    return ValueOf<TDockPanel>(kDockPanelNames, name);
}
std::optional<TConsoleForm> ConsoleFormOf(const QString& name) {
    return ValueOf<TConsoleForm>(kFormNames, name);
}
std::optional<TConsoleList> ConsoleListOf(const QString& name) {
    // LinesTabSet is both a list and a component: here it gives 1, in ConsoleComponentOf 0.
    return ValueOf<TConsoleList>(kListNames, name);
}
