#include "character/rig/RigSections.h"

namespace kw::rig {

static_assert(SecGlueBlendBindingCount == kSectionCount - 1, "one section number per offset table entry");

// version, count slot, element, address slot
const SectionInfo kSections[kSectionCount] = {
    {1, -1, Element::CountTable, 0},  // 0
    {1, -1, Element::Canvas, 1},      // 1
    {1, 0, Element::Address, 2},      // 2
    {1, 0, Element::Id, 3},           // 3
    {1, 0, Element::Int32, 4},        // 4
    {1, 0, Element::Int32, 5},        // 5
    {1, 0, Element::Int32, 6},        // 6
    {1, 0, Element::Int32, 7},        // 7
    {1, 0, Element::Int32, 8},        // 8
    {1, 0, Element::Int32, 9},        // 9
    {1, 1, Element::Address, 10},     // 10
    {1, 1, Element::Id, 11},          // 11
    {1, 1, Element::Int32, 12},       // 12
    {1, 1, Element::Int32, 13},       // 13
    {1, 1, Element::Int32, 14},       // 14
    {1, 1, Element::Int32, 15},       // 15
    {1, 1, Element::Int32, 16},       // 16
    {1, 1, Element::Int32, 17},       // 17
    {1, 1, Element::Int32, 18},       // 18
    {1, 2, Element::Int32, 19},       // 19
    {1, 2, Element::Int32, 20},       // 20
    {1, 2, Element::Int32, 21},       // 21
    {1, 2, Element::Int32, 23},       // 22
    {1, 2, Element::Int32, 24},       // 23
    {1, 2, Element::Int32, 25},       // 24
    {1, 3, Element::Int32, 27},       // 25
    {1, 3, Element::Int32, 28},       // 26
    {1, 3, Element::Int32, 29},       // 27
    {1, 3, Element::Float32, 31},     // 28
    {1, 4, Element::Address, 32},     // 29
    {1, 4, Element::Address, 33},     // 30
    {1, 4, Element::Address, 34},     // 31
    {1, 4, Element::Address, 35},     // 32
    {1, 4, Element::Id, 36},          // 33
    {1, 4, Element::Int32, 37},       // 34
    {1, 4, Element::Int32, 38},       // 35
    {1, 4, Element::Int32, 39},       // 36
    {1, 4, Element::Int32, 41},       // 37
    {1, 4, Element::Int32, 42},       // 38
    {1, 4, Element::Int32, 43},       // 39
    {1, 4, Element::Int32, 44},       // 40
    {1, 4, Element::Int32, 45},       // 41
    {1, 4, Element::UInt8, 46},       // 42
    {1, 4, Element::Int32, 47},       // 43
    {1, 4, Element::Int32, 48},       // 44
    {1, 4, Element::Int32, 49},       // 45
    {1, 4, Element::Int32, 50},       // 46
    {1, 4, Element::Int32, 51},       // 47
    {1, 4, Element::Int32, 52},       // 48
    {1, 5, Element::Address, 53},     // 49
    {1, 5, Element::Id, 54},          // 50
    {1, 5, Element::Float32, 55},     // 51
    {1, 5, Element::Float32, 56},     // 52
    {1, 5, Element::Float32, 57},     // 53
    {1, 5, Element::Int32, 58},       // 54
    {1, 5, Element::Int32, 59},       // 55
    {1, 5, Element::Int32, 61},       // 56
    {1, 5, Element::Int32, 62},       // 57
    {1, 6, Element::Float32, 68},     // 58
    {1, 7, Element::Float32, 69},     // 59
    {1, 7, Element::Int32, 70},       // 60
    {1, 8, Element::Float32, 73},     // 61
    {1, 8, Element::Float32, 74},     // 62
    {1, 8, Element::Float32, 75},     // 63
    {1, 8, Element::Float32, 76},     // 64
    {1, 8, Element::Float32, 77},     // 65
    {1, 8, Element::Int32, 78},       // 66
    {1, 8, Element::Int32, 79},       // 67
    {1, 9, Element::Float32, 82},     // 68
    {1, 9, Element::Float32, 83},     // 69
    {1, 9, Element::Int32, 84},       // 70
    {1, 10, Element::Float32, 87},    // 71
    {1, 11, Element::Int32, 90},      // 72
    {1, 12, Element::Int32, 91},      // 73
    {1, 12, Element::Int32, 92},      // 74
    {1, 13, Element::Int32, 88},      // 75
    {1, 13, Element::Int32, 89},      // 76
    {1, 14, Element::Float32, 122},   // 77
    {1, 15, Element::Float32, 123},   // 78
    {1, 16, Element::UInt16, 124},    // 79
    {1, 17, Element::Int32, 125},     // 80
    {1, 18, Element::Int32, 126},     // 81
    {1, 18, Element::Int32, 127},     // 82
    {1, 18, Element::Int32, 128},     // 83
    {1, 18, Element::Int32, 129},     // 84
    {1, 18, Element::Int32, 130},     // 85
    {1, 19, Element::Int32, 131},     // 86
    {1, 19, Element::Int32, 132},     // 87
    {1, 19, Element::Int32, 133},     // 88
    {1, 20, Element::Address, 134},   // 89
    {1, 20, Element::Id, 135},        // 90
    {1, 20, Element::Int32, 136},     // 91
    {1, 20, Element::Int32, 137},     // 92
    {1, 20, Element::Int32, 138},     // 93
    {1, 20, Element::Int32, 139},     // 94
    {1, 20, Element::Int32, 140},     // 95
    {1, 20, Element::Int32, 141},     // 96
    {1, 20, Element::Int32, 142},     // 97
    {1, 21, Element::Float32, 143},   // 98
    {1, 21, Element::UInt16, 144},    // 99
    {1, 22, Element::Float32, 145},   // 100
    {2, 2, Element::Int32, 26},       // 101
    {4, 5, Element::Address, 65},     // 102
    {4, 5, Element::Int32, 66},       // 103
    {4, 5, Element::Int32, 67},       // 104
    {4, 2, Element::Int32, 22},       // 105
    {4, 3, Element::Int32, 30},       // 106
    {4, 4, Element::Int32, 40},       // 107
    {4, 23, Element::Float32, 146},   // 108
    {4, 23, Element::Float32, 147},   // 109
    {4, 23, Element::Float32, 148},   // 110
    {4, 24, Element::Float32, 149},   // 111
    {4, 24, Element::Float32, 150},   // 112
    {4, 24, Element::Float32, 151},   // 113
    {4, 5, Element::Int32, 60},       // 114
    {4, 5, Element::Int32, 63},       // 115
    {4, 5, Element::Int32, 64},       // 116
    {4, 25, Element::Int32, 93},      // 117
    {4, 25, Element::Int32, 94},      // 118
    {4, 25, Element::Int32, 95},      // 119
    {4, 26, Element::Int32, 96},      // 120
    {4, 26, Element::Int32, 97},      // 121
    {4, 26, Element::Int32, 98},      // 122
    {4, 26, Element::Int32, 99},      // 123
    {4, 26, Element::Int32, 100},     // 124
    {4, 27, Element::Int32, 104},     // 125
    {4, 27, Element::Int32, 105},     // 126
    {4, 27, Element::Int32, 106},     // 127
    {4, 28, Element::Int32, 110},     // 128
    {4, 28, Element::Int32, 111},     // 129
    {4, 28, Element::Int32, 112},     // 130
    {4, 29, Element::Int32, 116},     // 131
    {4, 30, Element::Int32, 117},     // 132
    {4, 30, Element::Int32, 118},     // 133
    {4, 30, Element::Int32, 119},     // 134
    {4, 31, Element::Float32, 120},   // 135
    {4, 31, Element::Float32, 121},   // 136
    {5, 7, Element::Int32, 71},       // 137
    {5, 7, Element::Int32, 72},       // 138
    {5, 8, Element::Int32, 80},       // 139
    {5, 8, Element::Int32, 81},       // 140
    {5, 9, Element::Int32, 85},       // 141
    {5, 9, Element::Int32, 86},       // 142
    {5, 32, Element::Int32, 101},     // 143
    {5, 32, Element::Int32, 102},     // 144
    {5, 32, Element::Int32, 103},     // 145
    {5, 33, Element::Int32, 107},     // 146
    {5, 33, Element::Int32, 108},     // 147
    {5, 33, Element::Int32, 109},     // 148
    {5, 34, Element::Int32, 113},     // 149
    {5, 34, Element::Int32, 114},     // 150
    {5, 34, Element::Int32, 115},     // 151
};

std::size_t elementSize(Element element) {
  switch (element) {
    case Element::Address:
      return 8;
    case Element::Id:
      return kIdSize;
    case Element::Int32:
      return 4;
    case Element::Float32:
      return 4;
    case Element::UInt16:
      return 2;
    case Element::UInt8:
      return 1;
    case Element::CountTable:
    case Element::Canvas:
      return 0;
  }
  return 0;
}

int lastSectionOf(int version) {
  if (version >= 5) return SecGlueBlendBindingCount;
  if (version >= 4) return SecConstraintWeight;
  if (version >= 2) return SecWarpQuad;
  return SecGlueKeyformIntensity;
}

std::size_t countTableBytes(int version) { return version >= 5 ? 256 : 128; }

}  // namespace kw::rig
