#pragma once
// Root of the classes whose instances are kept in generic object lists (search lists, event lists).
// The virtual destructor lets an owning list free any item through the base.

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
};
