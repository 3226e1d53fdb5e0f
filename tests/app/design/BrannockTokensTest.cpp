#include "app/design/BrannockTokens.h"

#include <gtest/gtest.h>

#include "support/documents/ClientData.h"

namespace kw {

namespace {

using BrannockTheme::Token;

struct ColorRow {
  Token token;
  const char* key;
  double red, green, blue, alpha;
};

constexpr double by255(double v) { return v / 255.0; }

// The palette as the windows are drawn with it.
const ColorRow colorRows[] = {
    {Token::paper, "paper", 0.988, 0.978, 0.954, 1},
    {Token::surface, "surface", 1, 0.995, 0.977, 1},
    {Token::ink, "ink", 0.27, 0.24, 0.21, 1},
    {Token::secondary, "secondary", 0.51, 0.48, 0.43, 1},
    {Token::teal, "teal", 0.32, 0.54, 0.48, 1},
    {Token::action, "action", 0.22, 0.43, 0.37, 1},
    {Token::controlBorder, "controlBorder", 0.27, 0.24, 0.21, 0.2},
    {Token::disabledControl, "disabledControl", 0.27, 0.24, 0.21, 0.06},
    {Token::border, "border", 0.78, 0.74, 0.67, 0.22},
    {Token::warning, "warning", 0.64, 0.37, 0.25, 1},
    {Token::destructive, "destructive", 0.68, 0.26, 0.22, 1},
    {Token::inset, "inset", 0.961, 0.945, 0.914, 1},
    {Token::hover, "hover", 0.27, 0.24, 0.21, 0.035},
    {Token::pressed, "pressed", 0.27, 0.24, 0.21, 0.08},
    {Token::selected, "selected", 0.32, 0.54, 0.48, 0.09},
    {Token::tint, "tint", 0.32, 0.54, 0.48, 0.06},
    {Token::highlight, "highlight", 0.32, 0.54, 0.48, 0.16},
    {Token::focusRing, "focusRing", 0.32, 0.54, 0.48, 1},
    {Token::attention, "attention", 0.95, 0.85, 0.8, 0.25},
    {Token::bubbleFillTop, "bubbleFillTop", by255(255), by255(252), by255(245), 1},
    {Token::bubbleFillBottom, "bubbleFillBottom", by255(251), by255(239), by255(214), 1},
    {Token::bubbleBorder, "bubbleBorder", by255(203), by255(175), by255(118), 0.62},
    {Token::bubbleInk, "bubbleInk", by255(82), by255(60), by255(31), 0.96},
    {Token::bubbleAside, "bubbleAside", by255(109), by255(41), by255(18), 0.72},
    {Token::bubbleAccent, "bubbleAccent", by255(230), by255(158), by255(67), 1},
};

TEST(BrannockTokensTest, EveryColourTokenHasItsPaletteValue) {
  static_assert(std::size(colorRows) == BrannockTheme::tokenCount);
  for (const auto& row : colorRows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(BrannockTheme::key(row.token), row.key);
    const BrannockColor color = BrannockTheme::color(row.token);
    EXPECT_NEAR(color.red, row.red, 1e-9);
    EXPECT_NEAR(color.green, row.green, 1e-9);
    EXPECT_NEAR(color.blue, row.blue, 1e-9);
    EXPECT_NEAR(color.alpha, row.alpha, 1e-9);
  }
  // The named accessors read the same table.
  EXPECT_EQ(BrannockTheme::hover(), BrannockTheme::color(Token::hover));
  EXPECT_EQ(BrannockTheme::bubbleAccent(), BrannockTheme::named("bubbleAccent"));
}

TEST(BrannockTokensTest, LengthsFontsRolesAndShadowComeFromTheDocument) {
  EXPECT_EQ(BrannockSpace::xs(), 4);
  EXPECT_EQ(BrannockSpace::s(), 8);
  EXPECT_EQ(BrannockSpace::m(), 12);
  EXPECT_EQ(BrannockSpace::l(), 16);
  EXPECT_EQ(BrannockSpace::xl(), 24);
  EXPECT_EQ(BrannockSpace::page(), 24);
  EXPECT_EQ(BrannockSpace::toolbarTop(), 4);
  EXPECT_EQ(BrannockRadius::control(), 8);
  EXPECT_EQ(BrannockRadius::container(), 12);
  EXPECT_EQ(BrannockRadius::floating(), 16);

  using BrannockType::Token;
  using W = BrannockFontWeight;
  EXPECT_EQ(BrannockType::font(Token::title), (BrannockFont{20, W::semibold, false, false}));
  EXPECT_EQ(BrannockType::font(Token::figure), (BrannockFont{22, W::semibold, true, false}));
  EXPECT_EQ(BrannockType::font(Token::heading), (BrannockFont{15, W::semibold, false, false}));
  EXPECT_EQ(BrannockType::font(Token::body), (BrannockFont{13, W::regular, false, false}));
  EXPECT_EQ(BrannockType::font(Token::label), (BrannockFont{13, W::semibold, false, false}));
  EXPECT_EQ(BrannockType::font(Token::meta), (BrannockFont{11, W::regular, false, false}));
  EXPECT_EQ(BrannockType::font(Token::brannockName), (BrannockFont{15, W::semibold, false, true}));
  EXPECT_EQ(BrannockType::meta(), 11);

  using BrannockType::Role;
  EXPECT_EQ(BrannockType::role(Role::meta),
            (BrannockType::RoleStyle{BrannockType::font(Token::meta), BrannockTheme::secondary()}));
  EXPECT_EQ(BrannockType::role(Role::label).color, BrannockTheme::secondary());
  EXPECT_EQ(BrannockType::role(Role::title).color, BrannockTheme::ink());
  EXPECT_EQ(BrannockType::role(Role::heading).font, BrannockType::font(Token::heading));

  const BrannockShadow shadow = BrannockShadow::floating();
  EXPECT_EQ(shadow.radius, 8);
  EXPECT_EQ(shadow.y, 2);
  EXPECT_EQ(shadow.color, (BrannockColor{0.27, 0.24, 0.21, 0.08}));
}

TEST(BrannockTokensTest, FamiliesFollowTheInterfaceLanguage) {
  EXPECT_EQ(BrannockType::family("zh-CN"), "Noto Sans CJK SC");
  EXPECT_EQ(BrannockType::family("ja-JP"), "Noto Sans CJK JP");
  EXPECT_EQ(BrannockType::family("en-US"), "Noto Sans");
}

// Entries the document holds for other readers, and the dark palette, never
// reach a token.
TEST(BrannockTokensTest, PeachXxlTitlebarAndTheDarkPaletteChangeNothing) {
  const ClientTheme& embedded = ClientData::theme();
  ClientTheme changed = embedded;
  changed.colors.light["peach"] = {0, 0, 0, 0};
  changed.spacing.xxl = 999;
  changed.spacing.titlebar = 999;
  for (auto& [name, color] : changed.colors.dark) color = {0, 0, 1, 1};
  EXPECT_EQ(BrannockTokenValues::read(changed), BrannockTokenValues::read(embedded));
  EXPECT_EQ(BrannockTokenValues::read(embedded), BrannockTokenValues::embedded());

  // A token entry does change its token: the comparison above can fail.
  changed.colors.light["hover"] = {0, 0, 0, 0.5};
  EXPECT_NE(BrannockTokenValues::read(changed), BrannockTokenValues::read(embedded));
}

TEST(BrannockTokensTest, TheEmbeddedDocumentHoldsEveryTokenAndFourCurveNumbers) {
  EXPECT_TRUE(brannockThemeDefects(ClientData::theme()).empty());

  ClientTheme broken = ClientData::theme();
  broken.motion.curve = {0.2, 0, 0};
  broken.colors.light.erase("focusRing");
  broken.colors.light["ink"] = {0.27, 0.24, 0.21};
  broken.shadow.floating.color = {};
  EXPECT_EQ(brannockThemeDefects(broken),
            (std::vector<std::string>{"colour \"ink\" needs four numbers", "no colour \"focusRing\"",
                                      "shadow.floating.color needs four numbers", "motion.curve needs four numbers"}));
}

TEST(BrannockTokensDeathTest, ADefectiveDocumentStopsTheFirstRead) {
  ClientTheme broken = ClientData::theme();
  broken.colors.light.erase("tint");
  EXPECT_DEATH(BrannockTokenValues::read(broken), "no colour \"tint\"");
}

}  // namespace

}  // namespace kw
