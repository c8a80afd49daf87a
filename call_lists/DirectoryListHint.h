#pragma once
// The hint a directory list shows over a contact's row: the contact's presence, calendar, information
// texts and phone state, made by whoever registers it (the window); without one the lists show their
// cells' own tips.

#include <QSet>
#include <QString>

class TCustomContactRepository;

class IDirectoryListHint {
public:
    static constexpr const char* ServiceName = "IDirectoryListHint";
    virtual ~IDirectoryListHint() = default;
    // The hint's text for the contact's row; empty: no hint.
    virtual QString HintText(TCustomContactRepository& contact) = 0;
    // The lamps of these number references changed: an open hint showing one of them follows.
    virtual void LampsChanged(const QSet<QString>& numberRefs) = 0;
};
