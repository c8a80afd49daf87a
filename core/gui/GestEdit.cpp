#include "core/gui/GestEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The application's style, but for the edit's frame and background, which are drawn once for each size,
// state and palette and then copied: the edit is drawn again at each keystroke, and the style draws its
// frame with rounded, smoothed lines.
class TCachedEditFrameStyle final : public QProxyStyle {
public:
    explicit TCachedEditFrameStyle(const QString& key) : QProxyStyle(key) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (element != PE_PanelLineEdit || !frame || !painter || !painter->device() ||
            option->rect.isEmpty() || option->palette.base().style() != Qt::SolidPattern) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        TKey key{element,
                 option->rect.size(),
                 static_cast<uint>(option->state),
                 option->palette.cacheKey(),
                 option->direction,
                 frame->lineWidth,
                 static_cast<uint>(frame->features),
                 painter->device()->devicePixelRatio()};
        auto found = std::find_if(FPictures.begin(), FPictures.end(),
                                  [&](const std::pair<TKey, QPixmap>& entry) { return entry.first == key; });
        if (found == FPictures.end()) {
            QPixmap picture((QSizeF(option->rect.size()) * key.Ratio).toSize());
            picture.setDevicePixelRatio(key.Ratio);
            picture.fill(Qt::transparent);
            QStyleOptionFrame moved = *frame;
            moved.rect = QRect(QPoint(0, 0), option->rect.size());
            QPainter onPicture(&picture);
            QProxyStyle::drawPrimitive(element, &moved, &onPicture, widget);
            onPicture.end();
            // The last pictures made are kept; the edits on view need a few.
            if (FPictures.size() >= kPictures) FPictures.erase(FPictures.begin());
            found = FPictures.insert(FPictures.end(), {key, picture});
        }
        const QPixmap& picture = found->second;
        painter->drawPixmap(option->rect.topLeft(), picture);
    }

private:
    // What the frame is drawn from.
    struct TKey {
        PrimitiveElement Element;
        QSize Size;
        uint State;
        qint64 Palette;
        Qt::LayoutDirection Direction;
        int Line;
        uint Features;
        qreal Ratio;
        bool operator==(const TKey&) const = default;
    };
    static constexpr size_t kPictures = 16;
    mutable std::vector<std::pair<TKey, QPixmap>> FPictures;
};

// One such style for the application's, shared by the edits.
QStyle* CachedEditFrameStyle() {
    static QPointer<TCachedEditFrameStyle> style;
    if (!style && qApp) {
        // A proxy style (the application's may be one) has no name of its own: the style under it has.
        const QStyle* application = QApplication::style();
        while (const auto* proxy = qobject_cast<const QProxyStyle*>(application))
            application = proxy->baseStyle();
        style = new TCachedEditFrameStyle(application->name());
        style->setParent(qApp);
    }
    return style;
}

} // namespace

TFilterAlignEdit::TFilterAlignEdit(QWidget* parent) : QLineEdit(parent) {
    if (QStyle* style = CachedEditFrameStyle()) setStyle(style);
}

void TFilterAlignEdit::SetValidChars(const QString& value) {
    if (value == FValidChars) return;
    FSet.reset();
    FValidChars = QStringLiteral("[]");
    if (value.isEmpty() || value == QStringLiteral("[]")) return;
    FValidChars = value;
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']'))) {
        FValidChars = QStringLiteral("Format is invalid") + value;
        return;
    }
    // Items of a first character, a count of dots and a last character, ended by "," or the closing "]":
    // two dots or more make a range. A quote stands for the character after it, which is read again next.
    QChar first;
    QChar last;
    bool firstSet = false;
    int32_t dots = 0;
    const auto add = [&](QChar c) {
        if (c.unicode() < FSet.size()) FSet.set(c.unicode());
    };
    for (qsizetype i = 1; i < value.size(); ++i) {
        QChar c = value.at(i);
        const bool quoted = c == QLatin1Char('\'') && i + 1 < value.size();
        if (quoted) c = value.at(i + 1);
        if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(']'))) {
            if (firstSet && dots >= 2) {
                for (uint32_t code = first.unicode(); code <= last.unicode() && code < FSet.size(); ++code)
                    FSet.set(code);
            } else if (firstSet) {
                add(first);
            }
            if (c == QLatin1Char(']')) break;
            // The terminator starts the next item; the next character read overwrites it.
            first = c;
            firstSet = true;
            dots = 0;
            continue;
        }
        if (!quoted && c == QLatin1Char('.')) ++dots;
        if (dots == 0 || !firstSet) {
            first = c;
            firstSet = true;
        } else {
            last = c;
        }
    }
}

bool TFilterAlignEdit::Allowed(QChar c) const {
    if (FSet.none()) return true;
    return c.unicode() < FSet.size() && FSet.test(c.unicode());
}

QString TFilterAlignEdit::Filtered(const QString& text) const {
    QString result;
    for (const QChar c : text)
        if (Allowed(c)) result += c;
    return result;
}

void TFilterAlignEdit::Paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? Filtered(clipboard->text()) : QString();
    if (text.isEmpty()) {
        if (hasSelectedText()) del();
        return;
    }
    insert(text);
}

void TFilterAlignEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        if (!isReadOnly()) Paste();
        event->accept();
        return;
    }
    // Control characters (backspace) and the keys pressed with Ctrl (copy, cut) always pass.
    const QString text = event->text();
    if (!event->modifiers().testFlag(Qt::ControlModifier) && text.size() == 1 && text.at(0).unicode() >= 32 &&
        !Allowed(text.at(0))) {
        event->accept();
        return;
    }
    QString coming;
    if (TypingAhead && TypesAtEnd(*event)) {
        coming = this->text() + text;
        TypingAhead(coming);
    }
    QLineEdit::keyPressEvent(event);
    if (!coming.isEmpty() && this->text() != coming && TypingMissed) TypingMissed();
}

bool TFilterAlignEdit::TypesAtEnd(const QKeyEvent& event) const {
    const QString text = event.text();
    if (text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSurrogate() || !Allowed(text.at(0)) ||
        (event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    return !isReadOnly() && echoMode() == Normal && !validator() && inputMask().isEmpty() && !completer() &&
           !hasSelectedText() && cursorPosition() == this->text().size() && this->text().size() < maxLength();
}

void TFilterAlignEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!FRequiredField || !text().isEmpty()) return;
    // Asked once the focus change is over: a dialog shown inside it would fight the new focus.
    QTimer::singleShot(0, this, [edit = QPointer<TFilterAlignEdit>(this)] {
        if (!edit || !edit->text().isEmpty()) return;
        QMessageBox::warning(edit->window(), edit->window()->windowTitle(),
                             QStringLiteral("This is a required field"), QMessageBox::Ok);
        if (!edit) return;
        edit->activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
    });
}

void TFilterAlignEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // The menu's Paste filters as the keys' does.
    if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        paste->disconnect();
        connect(paste, &QAction::triggered, this, &TFilterAlignEdit::Paste);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
