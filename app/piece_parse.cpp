// One input piece parsed by one reader into a new piece of the graph, with
// what the chain needs of how its bytes ended.
#include "app/piece_parse.hpp"

namespace mstweight {

PieceResult parsePiece(ByteSource& source, std::size_t blockBytes,
                       std::span<const std::string_view> carried, unsigned worker, Graph& graph) {
  PieceResult result;
  result.piece = graph.beginPiece(worker);
  EdgeListReader reader(source, blockBytes, carried);
  const EdgeListReader::Outcome outcome = reader.forEachBatch(
      [&graph, worker](std::span<const EdgeRecord> batch) { graph.addEdges(worker, batch); });
  graph.endPiece(worker, result.piece);
  result.readError = outcome == EdgeListReader::Outcome::readError;
  result.ending = reader.ending();
  const std::size_t namesOpen = EdgeListReader::namesCarried(result.ending);
  if (namesOpen >= 1) result.names[0] = std::string(reader.unfinishedRecord().name1);
  if (namesOpen == 2) result.names[1] = std::string(reader.unfinishedRecord().name2);
  return result;
}

}  // namespace mstweight
