/*
 * Wraps a QStringList so that readers see it as const and edits pass through methods that end in
 * Changed, which runs OnChange if one is set. Whole-list edits go through the assignment operator,
 * which compares first and stays silent when nothing differs. The callback runs synchronously,
 * after the items are updated, so it reads the new content.
 */
#pragma once
// A string list that tells its owner of every change, for lists other code edits in place (the settings
// dialog edits the preference store's colour and sort lists). Reads go through the const QStringList.

#include <QString>
#include <QStringList>

#include <functional>

class TNotifyStringList {
public:
    // Runs after every change that alters the content.
    std::function<void()> OnChange;

    // Lets the list be passed wherever a const QStringList reference is expected, without a copy.
    operator const QStringList&() const { return FItems; }
    const QStringList& Items() const { return FItems; }
    qsizetype size() const { return FItems.size(); }
    bool isEmpty() const { return FItems.isEmpty(); }
    const QString& at(qsizetype i) const { return FItems.at(i); }
    const QString& operator[](qsizetype i) const { return FItems.at(i); }
    const QString& first() const { return FItems.first(); }
    const QString& last() const { return FItems.last(); }
    QStringList::const_iterator begin() const { return FItems.cbegin(); }
    QStringList::const_iterator end() const { return FItems.cend(); }
    QString join(QChar separator) const { return FItems.join(separator); }
    QString join(const QString& separator) const { return FItems.join(separator); }
    qsizetype indexOf(const QString& text) const { return FItems.indexOf(text); }
    bool contains(const QString& text) const { return FItems.contains(text); }
    friend bool operator==(const TNotifyStringList& a, const QStringList& b) { return a.FItems == b; }

    // The comparison keeps an assignment of equal content from reporting a change.
    TNotifyStringList& operator=(const QStringList& items) {
        if (items != FItems) {
            FItems = items;
            Changed();
        }
        return *this;
    }
    // Clearing an empty list therefore runs no callback.
    void clear() { *this = QStringList(); }
    void append(const QString& text) {
        FItems.append(text);
        Changed();
    }
    TNotifyStringList& operator<<(const QString& text) {
        append(text);
        return *this;
    }
    // i may run from 0 to size(); size() appends.
    void insert(qsizetype i, const QString& text) {
        FItems.insert(i, text);
        Changed();
    }
    void replace(qsizetype i, const QString& text) {
        // at() needs an existing index, so the range rule applies even when the text is unchanged.
        if (FItems.at(i) == text) return;
        FItems.replace(i, text);
        Changed();
    }
    void removeAt(qsizetype i) {
        FItems.removeAt(i);
        Changed();
    }
    // Sorts a copy so that the assignment can compare the orders: a list already sorted reports
    // nothing, and any other reports one change.
    void sort() {
        QStringList sorted = FItems;
        sorted.sort();
        *this = sorted;
    }

private:
    void Changed() {
        if (OnChange) OnChange();
    }

    QStringList FItems;
};
