/*
 * Checks that DeferredIconStyle hands out standard icons without asking its base style for them
 * until they are drawn. A counting Fusion style serves as the base, and its counter is read before
 * and after each step. A separate Fusion style supplies the pictures to compare with.
 */
#include "design/deferrediconstyle.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QStyleFactory>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Fusion, counting the standard icons it is asked to make.
class CountingFusion final : public QProxyStyle {
public:
    CountingFusion()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                       const QWidget *widget) const override {
        ++made;
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }

    // Mutable because QStyle declares standardIcon const, and the count has to change inside it.
    mutable int made = 0;
};

QImage imageOf(const QIcon &icon, int size) { return icon.pixmap(size).toImage(); }

} // namespace

TEST(DeferredIconStyle, standard_icons_are_made_when_first_drawn_and_look_as_the_base_style_draws_them) {
    auto *base = new CountingFusion;
    DeferredIconStyle style(base);
    // A second Fusion for the expected pictures; asking the counting one would raise the count
    // under test.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));

    for (const QStyle::StandardPixmap standardIcon :
         {QStyle::SP_LineEditClearButton, QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_DialogOkButton}) {
        const int madeBefore = base->made;
        const QIcon icon = style.standardIcon(standardIcon);
        // Copied before anything is drawn. Drawing the copy raises the count by 1, and drawing the
        // original afterwards leaves it there, so both share one made icon.
        const QIcon copy = icon;
        EXPECT_EQ(base->made, madeBefore) << standardIcon;

        const QImage drawn = imageOf(copy, 16);
        EXPECT_EQ(base->made, madeBefore + 1) << standardIcon;
        EXPECT_EQ(drawn, imageOf(fusion->standardIcon(standardIcon), 16)) << standardIcon;
        EXPECT_EQ(imageOf(icon, 32), imageOf(fusion->standardIcon(standardIcon), 32)) << standardIcon;
        EXPECT_EQ(icon.isNull(), fusion->standardIcon(standardIcon).isNull()) << standardIcon;
        EXPECT_EQ(base->made, madeBefore + 1) << "made once for all copies: " << standardIcon;
    }
}

TEST(DeferredIconStyle, a_line_edit_makes_its_clear_icon_only_once_it_is_drawn) {
    auto *base = new CountingFusion;
    DeferredIconStyle style(base);
    // Declared after the style and so destroyed before it, as setStyle does not take ownership.
    QLineEdit field;
    field.setStyle(&style);
    field.setClearButtonEnabled(true);
    field.resize(200, 30);
    // Turning the clear button on and sizing the field must not make the icon yet.
    EXPECT_EQ(base->made, 0);

    field.setText(QStringLiteral("tarvel"));
    field.show();
    field.grab();
    EXPECT_GE(base->made, 1);
}
