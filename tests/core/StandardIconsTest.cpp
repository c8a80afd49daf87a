// The style's standard pictures are read once per style, draw as the style's own, and go with their style.

#include "core/gui/StandardIcons.h"

#include <QImage>
#include <QProxyStyle>
#include <QStyleFactory>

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

} // namespace
