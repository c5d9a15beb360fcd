; The administrator's install: the service tavrined and its place in ProgramData. Included by
; tavrine.nsi with -DALL_USERS, where the shell's folders are all users' ($APPDATA: ProgramData).

!define SERVICE "tavrined"
!define DATA_DIR "$APPDATA\Tavrine"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\tavrined"
; Well-known accounts, by SID so that any language of Windows takes them: Administrators, SYSTEM,
; Users.
!define ADMINS "*S-1-5-32-544"
!define SYSTEM_ACCOUNT "*S-1-5-18"
!define USERS "*S-1-5-32-545"

LangString FinishText ${LANG_JAPANESE} "Tavrine とサービス tavrined をインストールしました。$\r$\n$\r$\n時計はサービスが合わせます。ウィンドウとコマンドに権利は要りません。$\r$\n$\r$\n設定は %ProgramData%\Tavrine\tavrine.ini で、変えられるのは管理者だけです。受信機のポートを書いたら「sc control tavrined paramchange」で読み直させます。"
LangString FinishText ${LANG_ENGLISH} "Tavrine and its service tavrined are installed.$\r$\n$\r$\nThe service sets the clock; the window and the command need no right.$\r$\n$\r$\nIts settings are %ProgramData%\Tavrine\tavrine.ini, which only administrators may change. Put the receiver$\'s port there, then: sc control tavrined paramchange"
LangString SecService ${LANG_JAPANESE} "サービス tavrined（時計を合わせる）"
LangString SecService ${LANG_ENGLISH} "The service tavrined (sets the clock)"

; Runs a program of the system's, hidden; its exit status in $0 ("error" when it did not start).
!macro SystemCommand COMMAND
  nsExec::ExecToLog '${COMMAND}'
  Pop $0
!macroend

; Stops the service, if it is there, and waits until it has (up to 30 s).
!include "StrFunc.nsh"
${StrStr}
${UnStrStr}
!macro StopServiceMacro UN
Function ${UN}StopService
  !insertmacro SystemCommand '"$SYSDIR\sc.exe" stop ${SERVICE}'
  ${If} $0 != 0
    Return ; not there, or not running
  ${EndIf}
  StrCpy $1 0
  ${Do}
    Sleep 500
    nsExec::ExecToStack '"$SYSDIR\sc.exe" query ${SERVICE}'
    Pop $0
    Pop $2
    !if "${UN}" == ""
      ${StrStr} $3 $2 "STOPPED"
    !else
      ${UnStrStr} $3 $2 "STOPPED"
    !endif
    ${IfThen} $3 != "" ${|} ${Break} ${|}
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 60
FunctionEnd
!macroend
!insertmacro StopServiceMacro ""
!insertmacro StopServiceMacro "un."

; The registered service set anew as a fresh install makes it (its program, start at boot, its
; account), through the service control manager's own call; 0 in $0 when done.
Function ConfigureService
  ; SC_MANAGER_CONNECT, SERVICE_CHANGE_CONFIG; SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
  ; SERVICE_ERROR_NORMAL.
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0x0001) p.r1'
  System::Call 'advapi32::OpenServiceW(p r1, w "${SERVICE}", i 0x0002) p.r2'
  System::Call 'advapi32::ChangeServiceConfigW(p r2, i 0x10, i 2, i 1, w "$\"$INSTDIR\tavrined.exe$\"", p 0, p 0, p 0, w "NT AUTHORITY\LocalService", p 0, w "Tavrine") i.r3'
  System::Call 'advapi32::CloseServiceHandle(p r2)'
  System::Call 'advapi32::CloseServiceHandle(p r1)'
  ${If} $3 != 0
    StrCpy $0 0
  ${Else}
    StrCpy $0 "not changed"
  ${EndIf}
FunctionEnd

Function InstallService
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\tavrined.exe"

  ; Created, or on an upgrade set anew: started at boot, as LOCAL SERVICE, with a SID of its own
  ; (NT SERVICE\tavrined) that alone may write its logs, and only the privileges it uses: the
  ; clock's, the pipe client's identity, and passing through folders.
  !insertmacro SystemCommand '"$SYSDIR\sc.exe" query ${SERVICE}'
  ${If} $0 == 0
    Call ConfigureService
  ${Else}
    !insertmacro SystemCommand '"$SYSDIR\sc.exe" create ${SERVICE} binPath= "\"$INSTDIR\tavrined.exe\"" start= auto obj= "NT AUTHORITY\LocalService" DisplayName= "Tavrine"'
  ${EndIf}
  ${If} $0 != 0
    MessageBox MB_ICONSTOP|MB_OK "sc.exe could not register the service ${SERVICE} ($0)." /SD IDOK
    Abort
  ${EndIf}
  !insertmacro SystemCommand '"$SYSDIR\sc.exe" description ${SERVICE} "Sets this computer$\'s clock from the JJY radio-clock receiver, as %ProgramData%\Tavrine\tavrine.ini says."'
  !insertmacro SystemCommand '"$SYSDIR\sc.exe" sidtype ${SERVICE} unrestricted'
  !insertmacro SystemCommand '"$SYSDIR\sc.exe" privs ${SERVICE} SeSystemtimePrivilege/SeImpersonatePrivilege/SeChangeNotifyPrivilege'
  !insertmacro SystemCommand '"$SYSDIR\sc.exe" failure ${SERVICE} reset= 86400 actions= restart/60000/restart/60000//'

  ; Its errors in the Application log under its own name.
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\tavrined.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7

  ; The group whose members may ask the service for a run, as administrators may.
  !insertmacro SystemCommand '"$SYSDIR\net.exe" localgroup tavrine /add "/comment:May ask the Tavrine service to set the clock now"'

  ; The settings: the administrator's; every user reads them, none but administrators and the
  ; system changes them (the service refuses a file others may change). The logs: the service
  ; writes them, users read them.
  CreateDirectory "${DATA_DIR}\logs"
  ${IfNot} ${FileExists} "${DATA_DIR}\tavrine.ini"
    SetOutPath "${DATA_DIR}"
    File "/oname=tavrine.ini" "${SOURCE_DIR}\tavrine-service.ini"
  ${EndIf}
  !insertmacro SystemCommand '"$SYSDIR\icacls.exe" "${DATA_DIR}" /inheritance:r /grant:r ${ADMINS}:(OI)(CI)F ${SYSTEM_ACCOUNT}:(OI)(CI)F ${USERS}:(OI)(CI)RX "NT SERVICE\${SERVICE}:(OI)(CI)RX"'
  !insertmacro SystemCommand '"$SYSDIR\icacls.exe" "${DATA_DIR}\logs" /grant:r "NT SERVICE\${SERVICE}:(OI)(CI)M"'

  ; /NOSTART: registered, started at the next boot or by hand (sc start tavrined), for an
  ; administrator who sets the port first.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOSTART" $R1
  ${If} ${Errors}
    !insertmacro SystemCommand '"$SYSDIR\sc.exe" start ${SERVICE}'
  ${EndIf}
FunctionEnd

Function un.RemoveService
  Call un.StopService
  !insertmacro SystemCommand '"$SYSDIR\sc.exe" delete ${SERVICE}'
  DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
  Delete "$INSTDIR\tavrined.exe"
  ; The settings, the logs and the group stay: an administrator's work, and a reinstall finds
  ; them as they were.
FunctionEnd
