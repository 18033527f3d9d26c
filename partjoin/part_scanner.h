#pragma once
// Finding parts in a stream: each good header line opens a copy of a part, which takes the data
// lines that follow until a stop line, the next header line, a line whose index goes back, or
// the first line past its last place that is none of its own. Then the copy is joined into its
// file if its own stop line closed it and it fits; a copy closed otherwise is only noted, its
// part to be fetched again. Lines outside a copy are text around the parts and are passed over.

#include "partjoin/checked_line.h"
#include "partjoin/joined_file.h"
#include "partjoin/line_reader.h"

namespace partjoin {

struct PartScanner {
    explicit PartScanner(JoinedFiles& files) : files(files) {}

    /// The next line of the inputs.
    void take(const Line& line);
    /// The last input has ended: a copy still open ends there.
    void end_of_input();

    JoinedFiles& files;
    enum class State {
        outside,  ///< between parts
        joining,  ///< in a copy that fits its file so far
        passing,  ///< in a part that is not joined (a refused name, a faulty header): its lines go by
        headless, ///< in the lines after a copy's index went back: a part whose header line was lost
    };
    State state = State::outside;
    JoinedFile* file = nullptr; ///< the file of the copy; stays valid while no other file is added
    PartCopy copy;
    CheckedLine checked;              ///< the line being taken, its room kept from line to line
    std::uint32_t passing_places = 0; ///< lines a part that goes by, or one without header, may still take

private:
    void open(const format::HeaderLine& header);
    /// Ends the copy or part being read; true when it was a copy that fits its file.
    bool close();
    void data_line();
    void other_line();
};

} // namespace partjoin
