#pragma once
// The style's standard pictures, read once for each style: a style reads each picture's image files again
// every time it is asked for one, and the console's window asks for several at every start.

#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QString>
#include <QStyle>

// The style's standard icon, as style->standardIcon(picture) gives it; kept until the style goes.
QIcon GP_StandardIcon(QStyle* style, QStyle::StandardPixmap picture);

// The application's style, keeping the pictures of the buttons on the docks' title bars and the tool bars'
// extension buttons: Fusion makes each of them anew from its image data whenever a button asks (every dock
// asks at its making and again at each change of its features), although they depend on nothing but the
// layout direction. Everything else is the style's own.
class TKeptButtonPicturesStyle final : public QProxyStyle {
public:
    explicit TKeptButtonPicturesStyle(const QString& key);
    QIcon standardIcon(StandardPixmap picture, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    mutable QHash<int, QIcon> FPictures;
};

// Makes the application's style a TKeptButtonPicturesStyle over it, once and only while no widget exists (a
// new application style polishes every widget anew), and only over Fusion, whose pictures are known to
// depend on nothing else.
void GP_KeepButtonPictures();
