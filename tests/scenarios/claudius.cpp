/*
 * Loads the Claudius data set from a folder chosen at run time or at build time. A box file
 * holding two corners grows the survey box, and a CSV whose value rows become horizon picks. Rows
 * with an empty fifth column, the orientation rows, are skipped. A missing file, a short row or an
 * unparsable number throws, naming the line.
 */
#include "tests/scenarios/claudius.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <absl/strings/numbers.h>
#include <absl/strings/str_split.h>

#include "platform/basic/quarzel_exception.h"

namespace lithra {
namespace scenarios {

// The environment variable wins over the build-time default, so tests can point elsewhere without
// rebuilding.
std::string data_directory() {
    if (const char* directory = std::getenv("LITHRA_DATA_DIR")) {
        return directory;
    }
    return LITHRA_DEFAULT_DATA_DIR;
}

ClaudiusData load_claudius() {
    const std::string folder = data_directory() + "/claudius/";
    ClaudiusData data;

    std::ifstream box_file(folder + "claudius_bbox.txt");
    if (!box_file) {
        throw QuarzelException("[load_claudius] Cannot open ", folder,
                               "claudius_bbox.txt.");
    }
    for (int corner = 0; corner < 2; ++corner) {
        std::array<double, 3> xyz{};
        if (!(box_file >> xyz[0] >> xyz[1] >> xyz[2])) {
            throw QuarzelException("[load_claudius] Malformed claudius_bbox.txt.");
        }
        data.box.add_point(Point<3>{xyz});
    }

    std::ifstream csv(folder + "claudius.csv");
    if (!csv) {
        throw QuarzelException("[load_claudius] Cannot open ", folder, "claudius.csv.");
    }
    std::string line;
    // The header is skipped unchecked. line_number starts at 1 for it, so the numbers in messages
    // match the file's own line numbering.
    std::getline(csv, line);  // header
    index_t line_number = 1;
    while (std::getline(csv, line)) {
        ++line_number;
        // Columns 1 to 3 hold x, y and z and column 4 the value; column 0 and any beyond 4 are
        // never read, though six are required.
        const std::vector<absl::string_view> fields = absl::StrSplit(line, ',');
        if (fields.size() < 6) {
            throw QuarzelException("[load_claudius] Line ", line_number,
                                   " of claudius.csv has too few columns.");
        }
        // This test comes before parsing, so the coordinates of orientation rows are never
        // checked.
        if (fields[4].empty()) {
            continue;  // an orientation row
        }
        std::array<double, 3> xyz{};
        double value = 0;
        if (!absl::SimpleAtod(fields[1], &xyz[0]) ||
            !absl::SimpleAtod(fields[2], &xyz[1]) ||
            !absl::SimpleAtod(fields[3], &xyz[2]) ||
            !absl::SimpleAtod(fields[4], &value)) {
            throw QuarzelException("[load_claudius] Line ", line_number,
                                   " of claudius.csv has a malformed number.");
        }
        data.points.push_back({Point<3>{xyz}, value});
    }
    return data;
}

}  // namespace scenarios
}  // namespace lithra
