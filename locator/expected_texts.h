#pragma once
// Complete outputs of qth, byte for byte with their CR LF line ends, shared by the tests
// that drive `run` and those that run the built program.

#include <string>

namespace locator::expected {

inline const std::string usage_text = "usage:    qth <place> [<place>]\r\n"
                                      "              <place> ::= <locator>\r\n"
                                      "              <place> ::= <grd> [<min> [<sec>]] east|west\r\n"
                                      "                          <grd> [<min> [<sec>]] north|south\r\n"
                                      "\r\n"
                                      "examples: qth jn48kp\r\n"
                                      "          qth ei25e\r\n"
                                      "          qth 8 53 28 east 48 38 33 north\r\n"
                                      "          qth jn48aa 9 east 48 30 north\r\n";

/// jn48kp alone: compared with the home position.
inline const std::string jn48kp_report =
    "your qth:         8 52' 30\" East   48 38' 45\" North  -->  JN48KP = EI25e\r\n"
    " my  qth:         0  0'  0\" West    0  0'  0\" North  -->  JJ00AA = AM71f\r\n"
    "distance:       5475.1 km\r\n"
    "course you->me: 192 (South-South-West)\r\n"
    "course me->you:   8 (North)\r\n";

/// jn48aa 9 east 48 30 north.
inline const std::string jn48aa_report =
    "1st  qth:         8  2' 30\" East   48  1' 15\" North  -->  JN48AA = EI71f\r\n"
    "2nd  qth:         9  0'  0\" East   48 30'  0\" North  -->  JN48MM = EI36f\r\n"
    "distance:       88.7 km\r\n"
    "course 1 --> 2:  53 (North-East)\r\n"
    "course 2 --> 1: 233 (South-West)\r\n";

/// jn48kp and jo62qm.
inline const std::string jn48kp_jo62qm_report =
    "1st  qth:         8 52' 30\" East   48 38' 45\" North  -->  JN48KP = EI25e\r\n"
    "2nd  qth:        13 22' 30\" East   52 31' 15\" North  -->  JO62QM = GM37d\r\n"
    "distance:       535.0 km\r\n"
    "course 1 --> 2:  35 (North-East)\r\n"
    "course 2 --> 1: 218 (South-West)\r\n";

} // namespace locator::expected
