#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>

namespace tival {
namespace {

// The interface's texts carry emoji (menus, the review legend, the blocked
// cell sign, the palettes); the colour emoji font the setup installs must
// hold every one of them, or they show as missing-glyph boxes.
TEST(EmojiFont, EveryEmojiOfTheInterfaceHasAGlyph) {
  ASSERT_TRUE(QFontDatabase::families().contains("Noto Color Emoji")) << "fonts-noto-color-emoji is not installed";
  const QRawFont emoji = QRawFont::fromFont(QFont("Noto Color Emoji"));
  ASSERT_TRUE(emoji.isValid());
  const QString used = QString::fromUtf8("📖💡🚫💧🔄📋💤🐛🎵📤👁🤝🚀⏺");
  for (const uint cp : used.toUcs4()) EXPECT_TRUE(emoji.supportsCharacter(cp)) << std::hex << cp;
}

}  // namespace
}  // namespace tival
