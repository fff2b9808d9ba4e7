; The installer of ソラミル for 64-bit Windows 10 and 11, made with NSIS by
; scripts/windows/build.sh:
;   makensis -INPUTCHARSET UTF8 -DSTAGE=<staged files> -DVERSION=<x.y> -DOUTFILE=<setup.exe> soramiru.nsi
; By hand it asks for the folder; "/S" installs silently (a school's IT
; person rolling it out), "/D=C:\Path" names the folder (last, unquoted).
; The working folder C:\soramiru and the data folder C:\Book\ are made and
; left writable for the PC's users; the uninstaller removes the program only,
; never the data, the settings or the backups.

; A 64-bit installer: the program is 64-bit, and a 64-bit setup needs no
; 32-bit layer (Wine's tests run a 64-bit prefix only).
Target amd64-unicode
!include "MUI2.nsh"
!include "LogicLib.nsh"

!ifndef STAGE
  !error "STAGE (the staged files) is not set"
!endif
!ifndef VERSION
  !define VERSION "0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "soramiru-setup-${VERSION}.exe"
!endif

!define PRODUCT "ソラミル"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Soramiru"
!define WORKDIR "C:\soramiru"
!define DATADIR "C:\Book"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Soramiru"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\soramiru.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--workdir ${WORKDIR}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Section "Program" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; Files of an earlier version that this one no longer has would linger.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\imageformats"
  File /r "${STAGE}\*.*"

  ; The working folder and the data folder, usable by every user of the PC
  ; (Users: modify, inherited by what is made in them).
  CreateDirectory "${WORKDIR}"
  CreateDirectory "${DATADIR}"
  nsExec::ExecToLog '"$INSTDIR\soramiru.com" init "${WORKDIR}" --data "${DATADIR}"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "soramiru.com init: $0"
  ${EndIf}
  nsExec::ExecToLog 'icacls "${WORKDIR}" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0
  nsExec::ExecToLog 'icacls "${DATADIR}" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\soramiru.exe" "--workdir ${WORKDIR}" \
    "$INSTDIR\soramiru.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} のアンインストール.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\soramiru.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: the program folder's own files. The
; working folder, the data folder and every backup stay where they are.
Section "Uninstall"
  Delete "$INSTDIR\soramiru.exe"
  Delete "$INSTDIR\soramiru.com"
  Delete "$INSTDIR\pg_dump.exe"
  Delete "$INSTDIR\pg_restore.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\README.txt"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\fonts"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  SetShellVarContext all
  RMDir /r "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
