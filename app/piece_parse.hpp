#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/byte_source.hpp"
#include "app/edge_list_reader.hpp"
#include "graph/graph.hpp"

namespace mstweight {

// An input piece (a stretch of the input) parsed by one reader into one piece
// of the graph, which the file's piecewise load and the stream load share,
// and the stream's pieces chained in input order into the records that one
// reader from the first byte to the last would read.

// What parsing one piece of the input found, for chaining the pieces in
// input order.
struct PieceResult {
  bool readError = false;
  EdgeListReader::Ending ending = EdgeListReader::Ending::betweenRecords;
  std::size_t piece = 0;  // the graph's
  // The names of the record it ends inside (oneName: the first only).
  std::array<std::string, 2> names;
};

// Parses the bytes of `source` into a new piece of `graph` on `worker`, going
// on with the record whose `carried` names the piece before ended inside
// (none: the piece starts at a record).
PieceResult parsePiece(ByteSource& source, std::size_t blockBytes,
                       std::span<const std::string_view> carried, unsigned worker, Graph& graph);

// Takes the pieces' results in input order and keeps what counts: the
// records of each piece that the pieces before leave in force, the record
// one piece ends inside carried into the next, and where the input ends.
class PieceChain {
 public:
  enum class Step { next, ended, readError };

  // Takes `result`, the next piece's; `reparse(carried)` parses the same
  // piece again going on with the carried record, where there is one.
  template <class Reparse>
  Step take(PieceResult& result, Reparse&& reparse) {
    if (carriedCount_ != 0) {
      const std::string_view names[2] = {carried_[0], carried_[1]};
      result = reparse(std::span<const std::string_view>(names, carriedCount_));
      carriedCount_ = 0;
    }
    if (result.readError) return Step::readError;
    order_.push_back(result.piece);
    if (result.ending == EdgeListReader::Ending::badRecord) return Step::ended;
    carriedCount_ = EdgeListReader::namesCarried(result.ending);
    carried_ = std::move(result.names);
    return Step::next;
  }

  // Names of the record the pieces taken so far end inside.
  [[nodiscard]] std::size_t carriedNames() const { return carriedCount_; }

  // The graph's pieces that count, in input order. A record still open at
  // the end of the input is incomplete, and dropped.
  [[nodiscard]] const std::vector<std::size_t>& order() const { return order_; }

 private:
  std::vector<std::size_t> order_;
  std::array<std::string, 2> carried_;
  std::size_t carriedCount_ = 0;
};

}  // namespace mstweight
