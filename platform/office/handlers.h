#pragma once
// The event handlers of a workbook as both backends keep them: a list of (id, handler), ids counting from 1.
#include <utility>
#include <vector>

namespace stx::office {

template <class H>
int ConnectHandler(std::vector<std::pair<int, H>>& list, int& nextId, H handler) {
  list.emplace_back(nextId, std::move(handler));
  return nextId++;
}

template <class H>
void DisconnectHandler(std::vector<std::pair<int, H>>& list, int id) {
  std::erase_if(list, [id](const auto& h) { return h.first == id; });
}

}  // namespace stx::office
