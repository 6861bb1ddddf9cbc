#pragma once

// What the operator did to the scroll bar under the plot.
enum class ScrollCode { LineLeft, LineRight, PageLeft, PageRight, Track, Position, Leftmost, Rightmost, EndScroll };

// Which arrow of the VFS up-down control was pressed.
enum class UpDownButton { Next, Previous };
