// SPDX-License-Identifier: MIT
// The snapshot text both the writer's and the reader's tests hold to: a root, a node with every
// field, a node reached through two parents and one with an external link.
#pragma once

#include <string>

namespace qmtest {

inline const std::string kArvGolden = "ARV=1.0\r\n"
                                      "colormap=50331647,33554432,33554687,41975936,33619712\r\n"
                                      "[nodes]\r\n"
                                      "1,Root,,,0,,,,1,2,,\r\n"
                                      "2,a&commab&crlfc,say \"hi\",https://q.example/a?x=1&y=2,"
                                      "0,0.50,,photo.jpg,1,2,caf\xE9,17\r\n"
                                      "3,B,,,0,0.38,,,1,2,,\r\n"
                                      "4,C,,,4,,,,1,2,,\r\n"
                                      "[links]\r\n"
                                      "1,2,3,1,\r\n"
                                      "1,3,3,0,\r\n"
                                      "2,4,3,3,\r\n"
                                      "3,4,3,1,x&commay\r\n"
                                      "[externalnodes]\r\n"
                                      "4,http://q.example/more.qmk,0\r\n";

} // namespace qmtest
