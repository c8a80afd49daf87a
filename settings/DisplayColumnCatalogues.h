#pragma once
// What the current-user settings read of the main window's column catalogues and of the call handling's
// number-type captions. The main window registers its catalogues once it has built them, and removes
// them before freeing them; the call handling sets the caption function. Until then there are none.

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class IDisplayColumnCatalogues {
public:
    struct TColumnCaption {
        QString ColumnName; // the caption in the current language
        QString HeaderText; // what the lists show; the name until the operator changes it
    };
    struct TSecondarySort {
        QString ColumnName;
        QString SecondaryColumnName; // empty when the column has none
    };

    virtual ~IDisplayColumnCatalogues() = default;
    // The contact field columns, in catalogue order.
    virtual QList<TColumnCaption> FieldColumns() const = 0;
    // The nine phone-number columns, in catalogue order.
    virtual QList<TColumnCaption> NumberColumns() const = 0;
    // The sort columns with their secondary sort columns.
    virtual QList<TSecondarySort> SecondarySortColumns() const = 0;
};

void GP_SetDisplayColumnCatalogues(IDisplayColumnCatalogues* catalogues);
// nullptr while the main window has not built its catalogues.
IDisplayColumnCatalogues* GP_GetDisplayColumnCatalogues();

// The message-table caption of a number-type code 1 to 7; empty for any other code.
using TNumberTypeCaptionFunc = std::function<QString(uint8_t code)>;
void GP_SetNumberTypeCaptionFunc(TNumberTypeCaptionFunc func);
// Empty while no function is set.
QString GP_NumberTypeCaption(uint8_t code);
