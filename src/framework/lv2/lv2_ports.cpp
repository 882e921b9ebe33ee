/*
 * Builds a port symbol by keeping letters, lowered, and digits, and turns each run of other
 * characters into one underscore.
 */
#include "framework/lv2/lv2_ports.h"

namespace qm::lv2 {

std::string portSymbol(std::string_view name) {
  std::string symbol;
  bool gap = false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      gap = true;
      continue;
    }
    if (gap && !symbol.empty()) symbol += '_';
    gap = false;
    // A leading digit gets the prefix "p_", so "16 ft" gives "p_16_ft".
    if (symbol.empty() && digit) symbol += "p_";
    symbol += letter ? static_cast<char>(c | 0x20) : c;
  }
  return symbol.empty() ? std::string("p") : symbol;
}

} // namespace qm::lv2
