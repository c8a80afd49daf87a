/*
 * A zero-interval timer looks for the active modal box from within that box's own event loop, so a
 * test can call code that blocks until the box closes.
 */
#pragma once
// Answers every message box that opens with the given button, recording its text.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace windowtest {

class TBoxAnswerer {
public:
    explicit TBoxAnswerer(QMessageBox::StandardButton button) : FButton(button) {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box still active on a later tick is not recorded or clicked twice.
            if (!box || box == FLast) return;
            FLast = box;
            Texts << box->text();
            // A box lacking the button is rejected, so the blocked caller still gets control back.
            if (QAbstractButton* button = box->button(FButton))
                button->click();
            else
                box->reject();
        });
        FTimer.start();
    }
    QStringList Texts;

private:
    QMessageBox::StandardButton FButton;
    // Destroyed with the answerer, which ends the polling before the captured this dangles.
    QTimer FTimer;
    QMessageBox* FLast = nullptr;
};

} // namespace windowtest
