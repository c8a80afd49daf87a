// The style's standard pictures are read once per style, draw as the style's own, and go with their style;
// the application's style keeps its buttons' pictures the same way.

#include "core/gui/StandardIcons.h"

#include <QApplication>
#include <QImage>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts what the style is asked for.
class TCountingStyle : public QProxyStyle {
public:
    TCountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap picture, const QStyleOption* option,
                       const QWidget* widget) const override {
        ++Asked;
        return QProxyStyle::standardIcon(picture, option, widget);
    }
    mutable int Asked = 0;
};

TEST(StandardIcons, EachPictureIsReadOnceAndDrawsAsTheStylesOwn) {
    TCountingStyle style;
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap picture :
         {QStyle::SP_DialogYesButton, QStyle::SP_MessageBoxCritical, QStyle::SP_DialogSaveButton}) {
        const int before = style.Asked;
        const QIcon first = GP_StandardIcon(&style, picture);
        const QIcon again = GP_StandardIcon(&style, picture);
        EXPECT_EQ(style.Asked, before + 1) << picture;
        EXPECT_EQ(first.cacheKey(), again.cacheKey()) << picture;
        EXPECT_EQ(first.pixmap(16, 16).toImage(), plain->standardIcon(picture).pixmap(16, 16).toImage())
            << picture;
    }
    EXPECT_TRUE(GP_StandardIcon(nullptr, QStyle::SP_DialogYesButton).isNull());
}

TEST(StandardIcons, AStyleThatGoesTakesItsPicturesAlong) {
    // A style made where the last one stood (the allocator often gives the same place back) asks its own.
    for (int round = 0; round < 3; ++round) {
        auto style = std::make_unique<TCountingStyle>();
        GP_StandardIcon(style.get(), QStyle::SP_MessageBoxWarning);
        EXPECT_EQ(style->Asked, 1) << round;
    }
}

// The pictures the application's style keeps.
const QStyle::StandardPixmap kButtonPictures[] = {
    QStyle::SP_TitleBarNormalButton, QStyle::SP_TitleBarCloseButton, QStyle::SP_DockWidgetCloseButton,
    QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton};

QImage Picture(const QIcon& icon, int size, QIcon::Mode mode) {
    return icon.pixmap(QSize(size, size), mode).toImage();
}

TEST(KeptButtonPictures, AreMadeOnceForEachDirectionAndDrawAsTheStylesOwn) {
    TKeptButtonPicturesStyle kept(QStringLiteral("Fusion"));
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap picture : kButtonPictures)
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            const QIcon first = kept.standardIcon(picture, &option);
            EXPECT_EQ(kept.standardIcon(picture, &option).cacheKey(), first.cacheKey()) << picture;
            const QIcon own = plain->standardIcon(picture, &option);
            for (const int size : {8, 10, 16, 24})
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                    EXPECT_EQ(Picture(first, size, mode), Picture(own, size, mode))
                        << picture << " " << direction << " " << size << " " << mode;
        }
    // The extension arrows point the other way right to left: each direction keeps its own.
    QStyleOption leftToRight;
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    EXPECT_NE(Picture(kept.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &leftToRight), 8,
                      QIcon::Normal),
              Picture(kept.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft), 8,
                      QIcon::Normal));
    // Other pictures are the style's own.
    EXPECT_EQ(Picture(kept.standardIcon(QStyle::SP_DialogYesButton), 16, QIcon::Normal),
              Picture(plain->standardIcon(QStyle::SP_DialogYesButton), 16, QIcon::Normal));
}

TEST(KeptButtonPictures, TheApplicationKeepsThemOnceAndOnlyBeforeItsFirstWidget) {
    const QString name = QApplication::style()->name();
    if (name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        GTEST_SKIP() << "the application's style is " << name.toStdString();
    if (!QApplication::allWidgets().isEmpty()) GTEST_SKIP() << "another test's widgets are still there";
    {
        // A widget made already would be polished anew by another application style.
        const QWidget made;
        GP_KeepButtonPictures();
        EXPECT_EQ(dynamic_cast<TKeptButtonPicturesStyle*>(QApplication::style()), nullptr);
    }
    GP_KeepButtonPictures();
    const QStyle* kept = QApplication::style();
    ASSERT_NE(dynamic_cast<const TKeptButtonPicturesStyle*>(kept), nullptr);
    GP_KeepButtonPictures();
    EXPECT_EQ(QApplication::style(), kept);
    // The other tests run on the plain style again.
    QApplication::setStyle(QStyleFactory::create(name));
}

} // namespace
