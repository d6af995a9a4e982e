#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <string>

#include "platform/auth/secret_buffer.h"
#include "saver/password_prompt.h"

namespace tolvani {
namespace {

std::string bytes(const SecretField& field) {
  return std::string(field.secret().data(), field.secret().size());
}

void type(SecretField& field, std::u32string_view text) {
  for (const char32_t c : text) field.typeCharacter(c);
}

QImage picture(SecretField& field) {
  QImage image(field.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  field.render(&image);
  return image;
}

// What the lock's prompt child types: characters handed over one by one, kept as UTF-8 in
// the field's own buffer, control characters refused.
TEST(SecretFieldTest, KeepsTypedCharactersAsUtf8AndTakesBackWholeCharacters) {
  SecretField field;
  type(field, U"aé日😀");
  EXPECT_FALSE(field.typeCharacter(U'\n'));
  EXPECT_FALSE(field.typeCharacter(0x7F));
  EXPECT_FALSE(field.typeCharacter(0xD800));
  EXPECT_EQ(bytes(field), "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
  EXPECT_EQ(field.secret().characters(), 4u);
  // Backspace through Qt's key event takes the last character, all its bytes.
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_EQ(bytes(field), "a\xC3\xA9\xE6\x97\xA5");
  QTest::keyClick(&field, Qt::Key_Backspace);
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_EQ(bytes(field), "a");
  field.clear();
  EXPECT_TRUE(field.secret().empty());
}

TEST(SecretFieldTest, TakesNoMoreThanItsBufferHoldsNorAnythingWhileDisabled) {
  SecretField field;
  for (std::size_t i = 0; i < SecretBuffer::kCapacity - 2; ++i)
    ASSERT_TRUE(field.typeCharacter(U'x'));
  // Three bytes do not fit in two; two do, and then nothing more.
  EXPECT_FALSE(field.typeCharacter(U'日'));
  EXPECT_TRUE(field.typeCharacter(U'é'));
  EXPECT_FALSE(field.typeCharacter(U'x'));
  EXPECT_EQ(field.secret().size(), SecretBuffer::kCapacity);

  SecretField checking;
  checking.setEnabled(false);
  EXPECT_FALSE(checking.typeCharacter(U'a'));
  EXPECT_TRUE(checking.secret().empty());
}

// The field shows a mask per character and nothing of what they are.
TEST(SecretFieldTest, ShowsOnlyOneMaskPerCharacter) {
  SecretField a, b, c;
  for (SecretField* f : {&a, &b, &c}) f->resize(200, 30);
  type(a, U"abc");
  type(b, U"日本😀");
  type(c, U"abcd");
  EXPECT_EQ(picture(a), picture(b));
  EXPECT_NE(picture(a), picture(c));
  SecretField empty;
  empty.resize(200, 30);
  EXPECT_NE(picture(empty), picture(a));
}

}  // namespace
}  // namespace tolvani
