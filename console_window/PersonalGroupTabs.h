#pragma once
// The tabs of the operator's personal directory groups. A personal group is a named filter searched in the
// directory database: up to three field conditions that its tab's "Directory" document holds, over the
// operator's system groups, together with the contacts added to the group itself. Such tabs exist only
// while the directory is in the database.
//
// Main thread.

#include "directory/db/DBSearchStatement.h"

#include <QString>

class TCustomDisplayColumnList;
class TDBColumnCatalogue;
class TXMLDirectoryType;

// One personal group allocated to the operator.
struct TPersonalGroup {
    QString Ref;
    QString Name;
    QString Description;
};

// The database filter of a personal group's document: each "Filter" that names a field becomes a term of
// its condition; invalidFields: a filter names a field that is unknown or cannot be searched in the
// database (the filter is then searched without it).
TDBPersonalGroupFilter GP_PersonalGroupFilter(TXMLDirectoryType* root, const QString& groupRef,
                                              const TCustomDisplayColumnList& catalogue,
                                              const TDBColumnCatalogue& columns,
                                              bool* invalidFields = nullptr);
