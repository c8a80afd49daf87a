#pragma once
// The about box: product, platform, version label and the legal notice. While it is open, Ctrl+Alt+T
// switches trace logging and Ctrl+Alt+F full logging (only while trace logging is on); its caption says
// which is on.

#include <QDialog>

class QColor;
class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    void SetupCaption();
    // The box on the given background with the given text colour, the maker's two labels included (the
    // high-contrast desktop's colours).
    void Recolour(const QColor& background, const QColor& text);
    QLabel* VersionLabel() const { return FVersion; }
    QPushButton* OKButton() const { return FOK; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);

    QLabel* FVersion;
    QPushButton* FOK;
    QLabel* FLegal;
    QLabel* FPoweredBy;
};
