#pragma once
// A read-only, borderless edit drawn like a label (TLabelStyleEdit), so that a value shown can be selected
// and copied; as high as one line of its font, whatever its form gives it.

#include <QLineEdit>

class TLabelStyleEdit : public QLineEdit {
public:
    explicit TLabelStyleEdit(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitHeight();
};
