/*
 * Turns one table of configuration kinds into named int32_t constants. Each row of
 * ICD_CONFIG_KIND_CODES holds a constant's name, its number and its trace text, and hands the
 * three to whatever macro is given as X. The header expands the table once, with a macro that uses
 * the name and the number, and then drops that macro. The table itself stays defined, so code that
 * includes the header can expand it again, for instance to turn a number into its text, and both
 * uses share the same rows. The last kind is a plain constant outside the table, so no expansion
 * produces it.
 */
#pragma once
// Kinds of the configuration request (record 60) with the names the trace log shows for them. Kind 57
// is named with the configuration event's prefix, as the server's lists name it; kind 97 has no name in
// the lists (its sender writes it itself).

#include <cstdint>

// A new kind is one more row, and each row but the last ends in a backslash; without one the macro
// would end there and the rows below would be stray code. A comment with two slashes can't stand
// between the rows, since the joined lines would make it swallow the rest. The numbers rise from 1
// to 96 with gaps, such as 5 to 7, 21 to 24 and 86 to 89, so a number can't serve as an index into
// the rows, and a number from a gap has no text. Renaming a constant leaves its text unchanged, as
// the two are separate.
#define ICD_CONFIG_KIND_CODES(X)                                                                             \
    X(ICDCTR_AGENT, 1, "ICDCTR_AGENT")                                                                       \
    X(ICDCTR_QUEUE, 2, "ICDCTR_QUEUE")                                                                       \
    X(ICDCTR_SKILL, 3, "ICDCTR_SKILL")                                                                       \
    X(ICDCTR_FILTERITEM, 4, "ICDCTR_FILTERITEM")                                                             \
    X(ICDCTR_HUNTDEVICE, 8, "ICDCTR_HUNTDEVICE")                                                             \
    X(ICDCTR_DEFAULTDETAILS, 9, "ICDCTR_DEFAULTDETAILS")                                                     \
    X(ICDCTR_CONTACT, 10, "ICDCTR_CONTACT")                                                                  \
    X(ICDCTR_CONTACTDETAILS, 11, "ICDCTR_CONTACTDETAILS")                                                    \
    X(ICDCTR_CONTACTNUMBERS, 12, "ICDCTR_CONTACTNUMBERS")                                                    \
    X(ICDCTR_CONTACTINFO, 13, "ICDCTR_CONTACTINFO")                                                          \
    X(ICDCTR_PAGEGROUP, 14, "ICDCTR_PAGEGROUP")                                                              \
    X(ICDCTR_DIRECTORYGROUP, 15, "ICDCTR_DIRECTORYGROUP")                                                    \
    X(ICDCTR_DIRECTORYGROUP_DETAILS, 16, "ICDCTR_DIRECTORYGROUP_DETAILS")                                    \
    X(ICDCTR_DIRECTORYGROUP_NUMBERS, 17, "ICDCTR_DIRECTORYGROUP_NUMBERS")                                    \
    X(ICDCTR_DIRECTORYGROUP_ALLOCATIONS, 18, "ICDCTR_DIRECTORYGROUP_ALLOCATIONS")                            \
    X(ICDCTR_CONTACTNUMBERSINT, 19, "ICDCTR_CONTACTNUMBERSINT")                                              \
    X(ICDCTR_CONTACTNUMBERSEXT, 20, "ICDCTR_CONTACTNUMBERSEXT")                                              \
    X(ICDCTR_COMPLETIONCODE, 25, "ICDCTR_COMPLETIONCODE")                                                    \
    X(ICDCTR_COMPLETIONGROUP, 26, "ICDCTR_COMPLETIONGROUP")                                                  \
    X(ICDCTR_COMPLETIONGROUPCODE, 27, "ICDCTR_COMPLETIONGROUPCODE")                                          \
    X(ICDCTR_ENVIRONMENTPROPERTY, 29, "ICDCTR_ENVIRONMENTPROPERTY")                                          \
    X(ICDCTR_RESOURCEGROUP, 30, "ICDCTR_RESOURCEGROUP")                                                      \
    X(ICDCTR_RESOURCEACCESSGROUP, 31, "ICDCTR_RESOURCEACCESSGROUP")                                          \
    X(ICDCTR_CONTACTPROPERTY, 34, "ICDCTR_CONTACTPROPERTY")                                                  \
    X(ICDCTR_CONTACTITEM, 35, "ICDCTR_CONTACTITEM")                                                          \
    X(ICDCTR_DIRECTORYREGION, 36, "ICDCTR_DIRECTORYREGION")                                                  \
    X(ICDCTR_EXTSOURCEDETAILS, 40, "ICDCTR_EXTSOURCEDETAILS")                                                \
    X(ICDCTR_EXTSOURCEMAPPING, 41, "ICDCTR_EXTSOURCEMAPPING")                                                \
    X(ICDCTR_NOTESKEYWORD, 44, "ICDCTR_NOTESKEYWORD")                                                        \
    X(ICDCTR_SPEEDDIALS, 45, "ICDCTR_SPEEDDIALS")                                                            \
    X(ICDCTR_MESSAGEGROUP, 47, "ICDCTR_MESSAGEGROUP")                                                        \
    X(ICDCTR_MESSAGEGROUPITEM, 48, "ICDCTR_MESSAGEGROUPITEM")                                                \
    X(ICDCTR_MESSAGEGROUPS, 49, "ICDCTR_MESSAGEGROUPS")                                                      \
    X(ICDCTR_EXCHPROFILES, 51, "ICDCTR_EXCHPROFILES")                                                        \
    X(ICDCTR_EXCHMEETINGS, 52, "ICDCTR_EXCHMEETINGS")                                                        \
    X(ICDCTR_EXCHPROFILE_MEETINGS, 53, "ICDCTR_EXCHPROFILE_MEETINGS")                                        \
    X(ICDCTR_EXCHPROFILE_DETAILS, 54, "ICDCTR_EXCHPROFILE_DETAILS")                                          \
    X(ICDCTR_PRESENCESTATUS, 55, "ICDCTR_PRESENCESTATUS")                                                    \
    X(ICDCTR_CONTACTSTATUS, 56, "ICDCTR_CONTACTSTATUS")                                                      \
    X(ICDCTR_SERVICESTATUS, 57, "ICDCTE_SERVICESTATUS")                                                      \
    X(ICDCTR_CONTACTSUMMARYDETAILS, 58, "ICDCTR_CONTACTSUMMARYDETAILS")                                      \
    X(ICDCTR_CONTACTSUMMARYALTERNATE, 59, "ICDCTR_CONTACTSUMMARYALTERNATE")                                  \
    X(ICDCTR_CONTACTSUMMARYDGC, 60, "ICDCTR_CONTACTSUMMARYDGC")                                              \
    X(ICDCTR_CONTACTSUMMARYPHONETIC, 61, "ICDCTR_CONTACTSUMMARYPHONETIC")                                    \
    X(ICDCTR_DATABASE_DETAILS, 62, "ICDCTR_DATABASE_DETAILS")                                                \
    X(ICDCTR_COMMUNITY, 63, "ICDCTR_COMMUNITY")                                                              \
    X(ICDCTR_COMMUNITYDETAILS, 64, "ICDCTR_COMMUNITYDETAILS")                                                \
    X(ICDCTR_COMMUNITYELEMENTS, 65, "ICDCTR_COMMUNITYELEMENTS")                                              \
    X(ICDCTR_COMMUNITYITEMS, 66, "ICDCTR_COMMUNITYITEMS")                                                    \
    X(ICDCTR_PERMISSIONPROPERTIES, 67, "ICDCTR_PERMISSIONPROPERTIES")                                        \
    X(ICDCTR_PERMISSIONGROUPS, 68, "ICDCTR_PERMISSIONGROUPS")                                                \
    X(ICDCTR_PERMISSIONGROUP, 69, "ICDCTR_PERMISSIONGROUP")                                                  \
    X(ICDCTR_PERMISSIONGROUPITEMS, 70, "ICDCTR_PERMISSIONGROUPITEMS")                                        \
    X(ICDCTR_PERMISSIONGROUPINSTANCES, 71, "ICDCTR_PERMISSIONGROUPINSTANCES")                                \
    X(ICDCTR_EXTSOURCEPROPERTY, 72, "ICDCTR_EXTSOURCEPROPERTY")                                              \
    X(ICDCTR_EXTSOURCERULE, 73, "ICDCTR_EXTSOURCERULE")                                                      \
    X(ICDCTR_EXTSOURCERULEGROUP, 74, "ICDCTR_EXTSOURCERULEGROUP")                                            \
    X(ICDCTR_EXTSOURCERULEITEM, 75, "ICDCTR_EXTSOURCERULEITEM")                                              \
    X(ICDCTR_EXTSOURCEALL, 76, "ICDCTR_EXTSOURCEALL")                                                        \
    X(ICDCTR_SMSVENDORS, 77, "ICDCTR_SMSVENDORS")                                                            \
    X(ICDCTR_REASONCODE, 78, "ICDCTR_REASONCODE")                                                            \
    X(ICDCTR_DIALPLANGROUPDETAIL, 79, "ICDCTR_DIALPLANGROUPDETAIL")                                          \
    X(ICDCTR_DIALPLANINBOUND, 80, "ICDCTR_DIALPLANINBOUND")                                                  \
    X(ICDCTR_DIALPLANOUTBOUND, 81, "ICDCTR_DIALPLANOUTBOUND")                                                \
    X(ICDCTR_USERPREFERENCES, 82, "ICDCTR_USERPREFERENCES")                                                  \
    X(ICDCTR_SERVERDETAILS, 83, "ICDCTR_SERVERDETAILS")                                                      \
    X(ICDCTR_RRGDETAILS, 84, "ICDCTR_RRGDETAILS")                                                            \
    X(ICDCTR_DRIVERDETAILS, 85, "ICDCTR_DRIVERDETAILS")                                                      \
    X(ICDCTR_ROLE, 90, "ICDCTR_ROLE")                                                                        \
    X(ICDCTR_ROLEPROPERTY, 91, "ICDCTR_ROLEPROPERTY")                                                        \
    X(ICDCTR_SSOHOMEREALM, 92, "ICDCTR_SSOHOMEREALM")                                                        \
    X(ICDCTR_DIALPLANDIRECTORY, 93, "ICDCTR_DIALPLANDIRECTORY")                                              \
    X(ICDCTR_CREDENTIALOPTIONS, 94, "ICDCTR_CREDENTIALOPTIONS")                                              \
    X(ICDCTR_LOGINATTEMPTS, 95, "ICDCTR_LOGINATTEMPTS")                                                      \
    X(ICDCTR_MEDIAPHRASES, 96, "ICDCTR_MEDIAPHRASES")

// Uses two of a row's three values: the row of ICDCTR_QUEUE becomes constexpr int32_t ICDCTR_QUEUE
// = 2, with the semicolon inside the macro because the rows follow one another with nothing
// between them. The text parameter must still be there, as each row passes three arguments and a
// macro with two parameters would not compile. The constants are plain int32_t and not an enum, so
// they compare with and assign to an int32_t without a cast, but the compiler will not stop a
// number from outside the table being used as a kind.
#define ICD_DECLARE_CONFIG_KIND(name, value, text) constexpr int32_t name = value;
// Expands to one constant per row, in the scope where the header is included. A constexpr variable
// at namespace scope has internal linkage, so many source files can include the header without
// clashing at link time. Two rows with the same name fail to compile here as a redefinition. Two
// rows with the same number compile here, but would fail where the table is expanded into the case
// labels of one switch. The helper macro is undefined right after its use, so its name doesn't
// reach the files that include the header, and another expansion needs a macro of its own.
ICD_CONFIG_KIND_CODES(ICD_DECLARE_CONFIG_KIND)
#undef ICD_DECLARE_CONFIG_KIND

// The agent skill of one agent; answered by agent skill records (configuration event type 2).
constexpr int32_t ICDCTR_AGENTSKILL = 97;
