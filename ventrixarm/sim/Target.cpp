/*
 * Opens a probe's target by loading its board file, then building a board whose persistent state
 * lives in stateDir.
 */
#include "Target.h"

#include "Board.h"

namespace ventrix::sim {

std::unique_ptr<Target> openTarget(const std::filesystem::path& description, const std::filesystem::path& stateDir,
                                   std::string& error)
{
    auto spec = loadBoardFile(description, error);
    // A failed load returns null, leaving error as loadBoardFile set it.
    if (!spec)
        return nullptr;
    return Board::create(*spec, stateDir, error);
}

}  // namespace ventrix::sim
