#pragma once
// Named values of the window model, with the numbers the program's windows use.

namespace stx::ui {

// Mouse buttons and shift states of mouse and key events.
enum : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

// Key codes (KeyDown/KeyUp).
enum : int {
  vbKeyBack = 8, vbKeyTab = 9, vbKeyReturn = 13, vbKeyShift = 16, vbKeyControl = 17, vbKeyMenu = 18,
  vbKeyEscape = 27, vbKeySpace = 32, vbKeyPageUp = 33, vbKeyPageDown = 34, vbKeyEnd = 35, vbKeyHome = 36,
  vbKeyLeft = 37, vbKeyUp = 38, vbKeyRight = 39, vbKeyDown = 40, vbKeyInsert = 45, vbKeyDelete = 46,
  vbKey0 = 48, vbKey9 = 57, vbKeyA = 65, vbKeyZ = 90,
  vbKeyNumpad0 = 96, vbKeyNumpad9 = 105, vbKeyMultiply = 106, vbKeyAdd = 107, vbKeySubtract = 109,
  vbKeyDecimal = 110, vbKeyDivide = 111,
  vbKeyF1 = 112, vbKeyF2, vbKeyF3, vbKeyF4, vbKeyF5, vbKeyF6, vbKeyF7, vbKeyF8, vbKeyF9, vbKeyF10, vbKeyF11,
  vbKeyF12,
};

// QueryUnload modes.
enum : int {
  vbFormControlMenu = 0,  // the operator closed the window
  vbFormCode = 1,         // Unload from code
  vbAppWindows = 2,       // the session ends
  vbAppTaskManager = 3,   // the task manager ends the program
  vbFormMDIForm = 4,      // an MDI child closes because its parent closes
  vbFormOwner = 5,        // the owner form closes
};

// Show modes.
enum : int { vbModeless = 0, vbModal = 1 };

// Window states.
enum : int { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };

// Form border styles.
enum : int {
  vbBSNone = 0, vbFixedSingle = 1, vbSizable = 2, vbFixedDialog = 3, vbFixedToolWindow = 4,
  vbSizableToolWindow = 5,
};

// Mouse pointers.
enum : int {
  vbDefault = 0, vbArrow = 1, vbCrosshair = 2, vbIbeam = 3, vbIconPointer = 4, vbSizePointer = 5,
  vbSizeNESW = 6, vbSizeNS = 7, vbSizeNWSE = 8, vbSizeWE = 9, vbUpArrow = 10, vbHourglass = 11, vbNoDrop = 12,
  vbArrowHourglass = 13, vbArrowQuestion = 14, vbSizeAll = 15, vbCustom = 99,
};

// Text alignment of labels, text boxes, check boxes.
enum : int { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };

// Back style: transparent or opaque.
enum : int { vbTransparent = 0, vbOpaque = 1 };

// Check box values.
enum : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };

// Align of picture boxes.
enum : int { vbAlignNone = 0, vbAlignTop = 1, vbAlignBottom = 2, vbAlignLeft = 3, vbAlignRight = 4 };

// Shape kinds.
enum : int {
  vbShapeRectangle = 0, vbShapeSquare = 1, vbShapeOval = 2, vbShapeCircle = 3, vbShapeRoundedRectangle = 4,
  vbShapeRoundedSquare = 5,
};

// Fill styles (shapes and drawing).
enum : int {
  vbFSSolid = 0, vbFSTransparent = 1, vbHorizontalLine = 2, vbVerticalLine = 3, vbUpwardDiagonal = 4,
  vbDownwardDiagonal = 5, vbCross = 6, vbDiagonalCross = 7,
};

// Border / draw styles (shape and line borders, DrawStyle).
enum : int {
  vbBSTransparent = 0, vbBSSolid = 1, vbBSDash = 2, vbBSDot = 3, vbBSDashDot = 4, vbBSDashDotDot = 5,
  vbBSInsideSolid = 6,
};
enum : int {
  vbSolid = 0, vbDash = 1, vbDot = 2, vbDashDot = 3, vbDashDotDot = 4, vbInvisible = 5, vbInsideSolid = 6,
};

// Scroll bars of text boxes and grids.
enum : int { vbSBNone = 0, vbHorizontal = 1, vbVertical = 2, vbBoth = 3 };

// Combo box styles; list box styles.
enum : int { vbComboDropDown = 0, vbComboSimple = 1, vbComboDropDownList = 2 };
enum : int { vbListBoxStandard = 0, vbListBoxCheckbox = 1 };

// ZOrder positions.
enum : int { vbBringToFront = 0, vbSendToBack = 1 };

// Grid: cell alignments (0..9) and scroll bars.
enum : int {
  flexAlignLeftTop = 0, flexAlignLeftCenter = 1, flexAlignLeftBottom = 2, flexAlignCenterTop = 3,
  flexAlignCenterCenter = 4, flexAlignCenterBottom = 5, flexAlignRightTop = 6, flexAlignRightCenter = 7,
  flexAlignRightBottom = 8, flexAlignGeneral = 9,
};
enum : int { flexFillSingle = 0, flexFillRepeat = 1 };
enum : int { flexGridNone = 0, flexGridFlat = 1, flexGridInset = 2, flexGridRaised = 3 };
enum : int { flexSelectionFree = 0, flexSelectionByRow = 1, flexSelectionByColumn = 2 };
enum : int { flexHighlightNever = 0, flexHighlightAlways = 1, flexHighlightWithFocus = 2 };

// Common dialog flags used by the open-file dialog.
enum : int {
  cdlOFNReadOnly = 0x1, cdlOFNOverwritePrompt = 0x2, cdlOFNHideReadOnly = 0x4, cdlOFNNoChangeDir = 0x8,
  cdlOFNPathMustExist = 0x800, cdlOFNFileMustExist = 0x1000, cdlOFNExplorer = 0x80000,
};

}  // namespace stx::ui
