#pragma once
// One JSON record at a time, written into a buffer kept between records, byte for byte as the
// analytics services' files have always held them (ordered_json's compact dump, broken UTF-8
// replaced): an event sent during play costs no allocation once the buffer has grown.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class JsonLine {
 public:
  JsonLine();
  ~JsonLine();
  JsonLine(const JsonLine&) = delete;
  JsonLine& operator=(const JsonLine&) = delete;

  // Starts a new record: an object with nothing in it yet.
  void Begin();
  // Members of the innermost open object, in the order they are written.
  void String(std::string_view key, std::string_view value);
  void Integer(std::string_view key, std::int64_t value);
  void Float(std::string_view key, double value);
  void Bool(std::string_view key, bool value);
  // An object-valued member; its members follow until EndObject.
  void BeginObject(std::string_view key);
  void EndObject();
  // Closes the record and ends the line with '\n'. The text stays valid until the next Begin.
  const std::string& End();

 private:
  void Key(std::string_view key);
  void Quoted(std::string_view text);

  struct Numbers;
  std::string _text;
  std::unique_ptr<Numbers> _numbers;  // writes into _text
  static constexpr int kMaxDepth = 8;
  bool _empty[kMaxDepth] = {};
  int _depth = 0;
};
