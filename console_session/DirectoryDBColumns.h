#pragma once
// The directory's display columns as the database statements see them: one statement column for each
// display column (its field, the alternate-name property and phonetic letter of the name columns, whether
// it is indexed and searched by a quick search, its sort direction and secondary sort). Built on the main
// thread before the search thread starts and read-only afterwards, so the search thread reads it freely.

#include "directory/db/DBSearchStatement.h"

#include <deque>
#include <unordered_map>
#include <vector>

class TDisplayColumn;

class TDBColumnCatalogue {
public:
    // The columns of the session's field and number column lists, afresh.
    void Build();
    // The statement column of a display column; nullptr for none.
    const TDBColumn* Find(const TDisplayColumn* column) const;
    // The statement column that orders by a display column in the direction the column sorts now (the
    // operator turns it round with a header click); nullptr for none.
    const TDBColumn* FindSorted(const TDisplayColumn* column) const;
    // The columns a quick search looks in.
    std::vector<const TDBColumn*> ContactFieldColumns() const;
    bool Empty() const { return FColumns.empty(); }

private:
    std::deque<TDBColumn> FColumns;
    std::unordered_map<const TDisplayColumn*, TDBColumn*> FByDisplay;
    // Each column again, ordering the other way round.
    std::deque<TDBColumn> FReversed;
    std::unordered_map<const TDisplayColumn*, const TDBColumn*> FReversedByDisplay;
};
