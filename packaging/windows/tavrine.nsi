; The Windows installer: installs Tavrine for the current user (no administrator needed), so that
; its settings file and logs sit beside the program as they do in the portable copy. Adds a
; Start-menu entry and, if chosen, a start with Windows.
;   makensis -DVERSION=0.02a -DSOURCE_DIR=<folder with the programs> -DOUT_FILE=<setup.exe> tavrine.nsi
; A 64-bit installer for the 64-bit program (and one that Wine runs without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef SOURCE_DIR
  !error "SOURCE_DIR is not defined"
!endif
!ifndef ICON_FILE
  !error "ICON_FILE is not defined"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "tavrine-${VERSION}-setup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrine"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Tavrine ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavrine"
InstallDirRegKey HKCU "Software\Tavrine" "InstallDir"

VIProductVersion "1.0.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tavrine"
VIAddVersionKey /LANG=1033 "FileDescription" "Tavrine setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Tavrine developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026-2027 Tavrine developers (MIT licence)"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavrine.exe"
; Said plainly at the end: this per-user copy holds no right of its own to set the clock.
!define MUI_FINISHPAGE_TEXT "$(FinishText)"

; The MIT licence that the programs come under, shown before anything is installed.
!insertmacro MUI_PAGE_LICENSE "${SOURCE_DIR}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

LangString FinishText ${LANG_JAPANESE} "Tavrine をインストールしました。$\r$\n$\r$\nこのコピーが時計を合わせるのは、管理者として実行したとき（右クリック › 管理者として実行）か、「システム時刻の変更」の権利を持つ標準ユーザーが起動したときだけです。ふつうに起動すると受信機の時刻を読むだけで、時計はそのままです。README.txt に方法があります。"
LangString FinishText ${LANG_ENGLISH} "Tavrine is installed.$\r$\n$\r$\nThis copy sets the clock only when it is started elevated (right-click › Run as administrator) or by a standard user who holds the right $\"Change the system time$\". Started as usual it reads the receiver and leaves the clock as it was. README.txt says how."
LangString SecStartMenu ${LANG_JAPANESE} "スタートメニューに登録する"
LangString SecStartMenu ${LANG_ENGLISH} "Start-menu entry"
LangString SecAutostart ${LANG_JAPANESE} "Windows の起動時に開始する"
LangString SecAutostart ${LANG_ENGLISH} "Start with Windows"

Section "Tavrine" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\tavrine.exe"
  File "${SOURCE_DIR}\tavrine-sync.exe"
  File "${SOURCE_DIR}\README.txt"
  File "${SOURCE_DIR}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Tavrine" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavrine"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tavrine developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrine.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "$(SecStartMenu)" SecStartMenuEntry
  CreateShortcut "$SMPROGRAMS\Tavrine.lnk" "$INSTDIR\tavrine.exe"
SectionEnd

; Off unless chosen: the program then starts hidden in the notification area only when its own
; "go online at start-up" setting is on.
Section /o "$(SecAutostart)" SecAutostartEntry
  WriteRegStr HKCU "${RUN_KEY}" "Tavrine" '"$INSTDIR\tavrine.exe"'
SectionEnd

Function .onInit
  ; /AUTOSTART on the command line chooses the start with Windows in a silent install too.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  IfErrors +2
    SectionSetFlags ${SecAutostartEntry} ${SF_SELECTED}
FunctionEnd

Section "Uninstall"
  DeleteRegValue HKCU "${RUN_KEY}" "Tavrine"
  Delete "$SMPROGRAMS\Tavrine.lnk"
  Delete "$INSTDIR\tavrine.exe"
  Delete "$INSTDIR\tavrine-sync.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; The settings file and the logs are the user's: they stay, and so does the folder then.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Tavrine"
SectionEnd
