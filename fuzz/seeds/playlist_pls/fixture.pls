[Playlist]
NumberOfEntries=2
File1=a.flac
Title1=T
File2=http://host/radio
Title2=S
Length2=-1
Version=2