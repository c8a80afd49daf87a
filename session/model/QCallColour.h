#pragma once
// The colour pair of a queue's calls, and the sorted list of such pairs keyed by queue reference.

#include "core/Colors.h"
#include "core/CustomSearchList.h"

#include <QString>

#include <cstdint>

class TQCallColour : public TObject {
public:
    TQCallColour() = default;
    TQCallColour(const TQCallColour&) = delete;
    TQCallColour& operator=(const TQCallColour&) = delete;
    // A freed pair no longer counts among those with a colour.
    ~TQCallColour() override { SetColour(clNone); }
    int32_t Colour() const { return FColour; }
    // Keeps the process-wide count of pairs that have a colour.
    void SetColour(int32_t value);
    int32_t SecondColour = clNone;
    QString QueueRef;

    // How many pairs have a first colour; the lists reserve a colour strip only while it is above 0.
    static int SetColourCount();

private:
    int32_t FColour = clNone;
};

// Equal queue references are all kept, in the order they were added. Owns its pairs.
class TQCallColoursList : public TSearchList<TQCallColour> {
public:
    TQCallColoursList() { SetOwnsObjects(true); }
    // Frees every pair and empties the list.
    void ClearColours() { Clear(); }
};
