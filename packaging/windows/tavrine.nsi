; The Windows installers, two from this one script:
; - for the current user (no administrator needed): the window and the command, with their
;   settings file and logs beside them as in the portable copy; a Start-menu entry and, if chosen,
;   a start with Windows. Such a copy sets the clock only when started elevated.
; - with -DALL_USERS, the administrator's: the same programs in Program Files for every user, and
;   the service tavrined, which holds the right to set the clock (as LOCAL SERVICE) and is the one
;   that sets it; its settings and logs in %ProgramData%\Tavrine, which users may read but not
;   change; the window in every user's start-up, as the service's client.
;   makensis -DVERSION=0.02a -DSOURCE_DIR=<folder with the programs> -DOUT_FILE=<setup.exe>
;            [-DALL_USERS] tavrine.nsi
; A 64-bit installer for the 64-bit program (and one that Wine runs without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
!ifdef ALL_USERS
  RequestExecutionLevel admin
  !define ROOT_KEY HKLM
!else
  RequestExecutionLevel user
  !define ROOT_KEY HKCU
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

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
!ifdef ALL_USERS
  InstallDir "$PROGRAMFILES64\Tavrine"
!else
  InstallDir "$LOCALAPPDATA\Programs\Tavrine"
!endif
InstallDirRegKey ${ROOT_KEY} "Software\Tavrine" "InstallDir"

VIProductVersion "1.0.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tavrine"
VIAddVersionKey /LANG=1033 "FileDescription" "Tavrine setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Tavrine developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026-2027 Tavrine developers (MIT licence)"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_COMPONENTSPAGE_NODESC
!ifndef ALL_USERS
  ; Not from the administrator's install: the window would run elevated. It starts at each
  ; user's next sign-in instead.
  !define MUI_FINISHPAGE_RUN "$INSTDIR\tavrine.exe"
!endif
; Said plainly at the end: what this install gives, and what it does not.
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
; The room of a page without the reboot question: the text runs to several lines.
!define MUI_FINISHPAGE_TEXT_LARGE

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

!ifdef ALL_USERS
!include "service.nsh"
!else
LangString FinishText ${LANG_JAPANESE} "Tavrine をインストールしました。$\r$\n$\r$\nこのコピーが時計を合わせるのは、管理者として実行したとき（右クリック > 管理者として実行）か、「システム時刻の変更」の権利を持つ標準ユーザーが起動したときだけです。README.txt に方法があります。"
LangString FinishText ${LANG_ENGLISH} "Tavrine is installed.$\r$\n$\r$\nThis copy sets the clock only when it is started elevated (right-click > Run as administrator) or by a standard user who holds the right $\"Change the system time$\". Started as usual it reads the receiver and leaves the clock as it was. README.txt says how."
!endif
LangString SecStartMenu ${LANG_JAPANESE} "スタートメニューに登録する"
LangString SecStartMenu ${LANG_ENGLISH} "Start-menu entry"
LangString SecAutostart ${LANG_JAPANESE} "Windows の起動時に開始する"
LangString SecAutostart ${LANG_ENGLISH} "Start with Windows"

Section "Tavrine" SecProgram
  SectionIn RO
!ifdef ALL_USERS
  ; A service replaced in place must have let its program go first.
  Call StopService
!endif
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\tavrine.exe"
  File "${SOURCE_DIR}\tavrine-sync.exe"
  File "${SOURCE_DIR}\README.txt"
  File "${SOURCE_DIR}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr ${ROOT_KEY} "Software\Tavrine" "InstallDir" "$INSTDIR"
  WriteRegStr ${ROOT_KEY} "${UNINSTALL_KEY}" "DisplayName" "Tavrine"
  WriteRegStr ${ROOT_KEY} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr ${ROOT_KEY} "${UNINSTALL_KEY}" "Publisher" "Tavrine developers"
  WriteRegStr ${ROOT_KEY} "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrine.exe"
  WriteRegStr ${ROOT_KEY} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr ${ROOT_KEY} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr ${ROOT_KEY} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD ${ROOT_KEY} "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD ${ROOT_KEY} "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!ifdef ALL_USERS
Section "$(SecService)" SecServiceEntry
  SectionIn RO
  Call InstallService
SectionEnd
!endif

Section "$(SecStartMenu)" SecStartMenuEntry
  CreateShortcut "$SMPROGRAMS\Tavrine.lnk" "$INSTDIR\tavrine.exe"
SectionEnd

; Off unless chosen: the program then starts hidden in the notification area only when its own
; "go online at start-up" setting is on. The administrator's install starts the window for every
; user, as the service's client, unless /NOAUTOSTART says otherwise.
!ifdef ALL_USERS
Section "$(SecAutostart)" SecAutostartEntry
!else
Section /o "$(SecAutostart)" SecAutostartEntry
!endif
  WriteRegStr ${ROOT_KEY} "${RUN_KEY}" "Tavrine" '"$INSTDIR\tavrine.exe"'
SectionEnd

Function .onInit
!ifdef ALL_USERS
  ; The Start menu, the start-up entry and ProgramData of all users.
  SetShellVarContext all
  ; /NOAUTOSTART on the command line leaves the start for every user out, in a silent install too.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOAUTOSTART" $R1
  IfErrors +2
    SectionSetFlags ${SecAutostartEntry} 0
!else
  ; /AUTOSTART on the command line chooses the start with Windows in a silent install too.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  IfErrors +2
    SectionSetFlags ${SecAutostartEntry} ${SF_SELECTED}
!endif
FunctionEnd

!ifdef ALL_USERS
Function un.onInit
  SetShellVarContext all
FunctionEnd
!endif

Section "Uninstall"
!ifdef ALL_USERS
  ; Stopped and removed first; its settings and logs in ProgramData stay.
  Call un.RemoveService
!endif
  DeleteRegValue ${ROOT_KEY} "${RUN_KEY}" "Tavrine"
  Delete "$SMPROGRAMS\Tavrine.lnk"
  Delete "$INSTDIR\tavrine.exe"
  Delete "$INSTDIR\tavrine-sync.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; The settings file and the logs are the user's: they stay, and so does the folder then.
  RMDir "$INSTDIR"
  DeleteRegKey ${ROOT_KEY} "${UNINSTALL_KEY}"
  DeleteRegKey ${ROOT_KEY} "Software\Tavrine"
SectionEnd
