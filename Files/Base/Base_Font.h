// The platform font wrapper (TFont behind IKKFont): a face name, a height and style bits the owner stores
// with an opaque value. This platform has no system font objects, so the handle is always null.
#pragma once

#include <cstdint>

constexpr int32_t kFontStyleBold = 1, kFontStyleItalic = 2, kFontStyleUnderline = 4, kFontStyleStrikeOut = 8;

class IKKFont {
 public:
  virtual ~IKKFont() = default;
  virtual void* GetValue() const = 0;
  virtual void SetValue(void* value) = 0;
  // A new tracked copy of the name (the caller frees it), null when there is none.
  virtual char* GetName() const = 0;
  // Null clears the name.
  virtual void SetName(const char* name) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual void SetStyle(int32_t style) = 0;
  virtual int32_t GetStyle() const = 0;
  // Takes the other font's value, a copy of its name, its height and its style.
  virtual void Assign(const IKKFont* other) = 0;
  virtual void* GetHandle() const = 0;
};

class TFont final : public IKKFont {
 public:
  TFont() = default;
  ~TFont() override;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  void* GetValue() const override { return m_value; }
  void SetValue(void* value) override { m_value = value; }
  char* GetName() const override;
  void SetName(const char* name) override;
  int32_t GetHeight() const override { return m_height; }
  void SetHeight(int32_t height) override { m_height = height; }
  void SetStyle(int32_t style) override { m_style = style; }
  int32_t GetStyle() const override { return m_style; }
  void Assign(const IKKFont* other) override;
  void* GetHandle() const override { return nullptr; }

  bool IsBold() const { return (m_style & kFontStyleBold) != 0; }
  bool IsItalic() const { return (m_style & kFontStyleItalic) != 0; }
  bool IsUnderlined() const { return (m_style & kFontStyleUnderline) != 0; }
  bool IsStruckOut() const { return (m_style & kFontStyleStrikeOut) != 0; }

 private:
  void* m_value = nullptr;
  char* m_name = nullptr;
  int32_t m_height = 0;
  int32_t m_style = 0;
};
