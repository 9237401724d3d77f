/*
 * Hands out a file's contents one item at a time, keeping a read position pos_ into text_ that
 * only moves forward. next() does all the splitting. The number readers take one item through
 * next() and convert it with LenientDecimal, so an item that does not fit is still consumed.
 * atEnd() looks ahead on a copy of pos_ without moving it.
 */
#include "format/item_reader.h"

#include <cmath>
#include <limits>

#include "format/lenient_number.h"
#include "format/text.h"

namespace qx {

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isSeparator(char c) { return c == ',' || isLineEnd(c); }

// The range test runs on the 64-bit value before the cast, so 40000 read as int16 gives nothing
// rather than a wrapped number.
template <class Int>
std::optional<Int> fitting(std::int64_t v) {
  if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
    return std::nullopt;
  return static_cast<Int>(v);
}

}  // namespace

ItemReader::ItemReader(std::string contents) : text_(std::move(contents)) {}

void ItemReader::skipBlanks(std::size_t& pos) const {
  while (pos < text_.size() && IsBlank(text_[pos])) ++pos;
}

// True when only blanks remain, which is why blanks after the last separator open no item.
bool ItemReader::atEnd() const {
  std::size_t p = pos_;
  skipBlanks(p);
  return p >= text_.size();
}

// Consumes the separator at pos_, if any: a comma, or one line end (CR LF counts as one).
void ItemReader::skipSeparator() {
  if (pos_ >= text_.size()) return;
  const char c = text_[pos_++];
  if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
}

std::optional<std::string> ItemReader::next() {
  if (atEnd()) {
    // Moving to the end keeps every later call at the end as well.
    pos_ = text_.size();
    return std::nullopt;
  }
  skipBlanks(pos_);
  std::string item;
  if (text_[pos_] == '"') {
    const std::size_t close = text_.find('"', pos_ + 1);
    if (close == std::string::npos) {
      item = text_.substr(pos_ + 1);
      pos_ = text_.size();
      return item;
    }
    item = text_.substr(pos_ + 1, close - pos_ - 1);
    // Text after the closing quote is skipped up to the separator: "a,b"x,c gives a,b and then c.
    pos_ = close + 1;
    while (pos_ < text_.size() && !isSeparator(text_[pos_])) ++pos_;
  } else {
    // Leading blanks are already skipped; nothing before a comma gives an empty item.
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && !isSeparator(text_[pos_])) ++pos_;
    std::size_t end = pos_;
    while (end > begin && IsBlank(text_[end - 1])) --end;
    item = text_.substr(begin, end - begin);
  }
  skipSeparator();
  return item;
}

std::optional<std::int16_t> ItemReader::nextInt16() {
  auto item = next();
  if (!item) return std::nullopt;
  // RoundHalfEvenToInt saturates at plus or minus 2^62, so the range test always sees a real
  // value; "2.5" gives 2.
  return fitting<std::int16_t>(RoundHalfEvenToInt(LenientDecimal(*item)));
}

std::optional<std::int32_t> ItemReader::nextInt32() {
  auto item = next();
  if (!item) return std::nullopt;
  return fitting<std::int32_t>(RoundHalfEvenToInt(LenientDecimal(*item)));
}

std::optional<float> ItemReader::nextFloat() {
  auto item = next();
  if (!item) return std::nullopt;
  const double v = LenientDecimal(*item);
  // Infinite values and values beyond the float range give nothing rather than an infinite float.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(v);
}

}  // namespace qx
