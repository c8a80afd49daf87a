#pragma once
// Which forms (top-level widgets, by object name) are shown. The session asks on every call event whether
// the phone's notices are up, and walking the application's widgets for the answer costs more than much
// of the event. The answer for a name is kept until a top-level widget is shown or hidden, or a shown one
// is renamed; a form found shown is looked at again on each question, so that one closed or destroyed
// since is never taken for shown.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class TShownForms final : public QObject {
public:
    explicit TShownForms(QObject* parent = nullptr);
    ~TShownForms() override;
    TShownForms(const TShownForms&) = delete;
    TShownForms& operator=(const TShownForms&) = delete;

    // Whether a top-level widget named name is visible.
    bool Shown(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Forget() { FKept.clear(); }
    static bool Matches(const QWidget* widget, const QString& name);

    struct TKept {
        bool Found = false;
        QPointer<QWidget> Form; // the form found shown; null once destroyed
    };
    // Per name asked for since the last change: what was found.
    mutable QHash<QString, TKept> FKept;
};
