#pragma once

// What a host needs to create FileParCtrl and reach its members late-bound.
// Constants only: a host includes this without linking the library.
namespace tessaro {

inline constexpr char FileParCtrlClassId[] = "{6D2B1F84-3A5C-4E97-B0C1-58E4A7D39F26}";
inline constexpr char FileParCtrlProgId[] = "Tessaro.FileParCtrl";
inline constexpr char TypeLibraryName[] = "Tessaro";
inline constexpr char TypeLibraryHelp[] = "convertitore file parametri";

// Member identifiers of the interface _FileParCtrl, in its order.
namespace FileParCtrlMember {
inline constexpr int StartAddress = 1; // get
inline constexpr int NumParLoaded = 2; // get
inline constexpr int LoadFilePar = 3;  // method (FileName) -> t_LoadResult
inline constexpr int Parameter = 4;    // get (ParName); put (ParName, value)
inline constexpr int SaveS19 = 5;      // method (FileName)
} // namespace FileParCtrlMember

} // namespace tessaro
