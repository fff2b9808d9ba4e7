; (UTF-8 with a byte order mark, as Inno Setup needs for the Japanese texts.)
; Inno Setup script for the schools' Windows PCs. It packs the folder that
; "cmake --install" filled (see README, section Windows):
;   iscc /DStage=C:\src\soramiru\stage /DVersion=0.1 packaging\windows\soramiru.iss
; The installer puts the programs under Program Files, a Start-menu entry that
; opens the working folder C:\soramiru, and makes that working folder with
; "soramiru.com init" when it does not exist yet. Data stays in C:\Book\ and
; the backups in C:\BookBackUp\ (the program's defaults): uninstalling leaves them.

#ifndef Stage
  #define Stage "..\..\stage"
#endif
#ifndef Version
  #define Version "0.1"
#endif

[Setup]
AppId={{6B1C2F64-53A0-4B8E-9D3A-5D6E2B7A9C11}
AppName=ソラミル
AppVersion={#Version}
AppPublisher=ソラミル
DefaultDirName={autopf}\Soramiru
DefaultGroupName=ソラミル
OutputBaseFilename=soramiru-setup-{#Version}
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
PrivilegesRequired=admin
Compression=lzma2
SolidCompression=yes
WizardStyle=modern
UninstallDisplayIcon={app}\soramiru.exe

[Languages]
Name: "japanese"; MessagesFile: "compiler:Languages\Japanese.isl"

[Files]
; Everything cmake --install and windeployqt put in the stage folder:
; soramiru.exe, soramiru.com, the Qt and library DLLs, the plugin folders,
; and pg_dump/pg_restore when they were staged.
Source: "{#Stage}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Dirs]
; The working folder belongs to the users of the PC: the staff sign in with
; their own accounts and every one of them works on the same folder.
Name: "C:\soramiru"; Permissions: users-modify; Flags: uninsneveruninstall
Name: "C:\Book"; Permissions: users-modify; Flags: uninsneveruninstall
Name: "C:\BookBackUp"; Permissions: users-modify; Flags: uninsneveruninstall

[Icons]
Name: "{group}\ソラミル"; Filename: "{app}\soramiru.exe"; Parameters: "--workdir ""C:\soramiru"""; WorkingDir: "C:\soramiru"
Name: "{autodesktop}\ソラミル"; Filename: "{app}\soramiru.exe"; Parameters: "--workdir ""C:\soramiru"""; WorkingDir: "C:\soramiru"; Tasks: desktopicon

[Tasks]
Name: "desktopicon"; Description: "デスクトップにアイコンを作る"; Flags: unchecked

[Run]
; "init" adds only what is missing: running it on an existing working folder is harmless.
Filename: "{app}\soramiru.com"; Parameters: "init ""C:\soramiru"""; Flags: runhidden waituntilterminated; StatusMsg: "作業フォルダを準備しています..."
Filename: "{app}\soramiru.exe"; Parameters: "--workdir ""C:\soramiru"""; WorkingDir: "C:\soramiru"; Description: "ソラミルを起動する"; Flags: postinstall nowait skipifsilent
