// Control identifiers of the packager dialog, shared by the resource script,
// the window code and the test that drives the window.
#pragma once

#define IDD_PACKAGER 100

#define IDC_PROJECTOR 1001
#define IDC_PROJECTOR_BROWSE 1002
#define IDC_PROJECTOR_HINT 1003
#define IDC_SONG 1004
#define IDC_SONG_BROWSE 1005
#define IDC_PLAY_ONCE 1006
#define IDC_PLAY_LOOP 1007
#define IDC_TITLE 1008
#define IDC_TITLE_HINT 1009
#define IDC_CODEPAGE 1010
#define IDC_CENTRE 1011
#define IDC_AT 1012
#define IDC_KEEP 1013
#define IDC_X 1014
#define IDC_Y 1015
#define IDC_POSITION_HINT 1016
#define IDC_MAXIMIZE 1017
#define IDC_SIX 1018
#define IDC_NINE 1019
#define IDC_OUTPUT 1020
#define IDC_OUTPUT_BROWSE 1021
#define IDC_OUTPUT_HINT 1022
#define IDC_PROGRESS 1023
#define IDC_STATUS 1024
#define IDC_BUILD_RUN 1025
#define IDC_X_LABEL 1026
#define IDC_Y_LABEL 1027
#define IDC_ICON_FILE 1028
#define IDC_ICON_BROWSE 1029
#define IDC_ICON_HINT 1030
#define IDC_ICON_PREVIEW 1031
#define IDC_SONG_HINT 1032
#define IDC_VERSION 1033
#define IDC_PRODUCT_NAME 1034
#define IDC_COMPANY 1035
#define IDC_DESCRIPTION 1036
#define IDC_COPYRIGHT 1037
#define IDC_VERSION_HINT 1038
#define IDC_MAX_RUN 1039
#define IDC_MAX_RUN_HINT 1040
#define IDC_INCLUDE 1041
#define IDC_INCLUDE_BROWSE 1042
#define IDC_INCLUDE_HINT 1043
// Enter builds and Escape closes: the dialog manager's own buttons.
#define IDC_BUILD IDOK
#define IDC_CLOSE IDCANCEL
