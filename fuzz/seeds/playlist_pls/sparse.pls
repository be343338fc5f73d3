[Playlist]
NumberOfEntries=3
File1=http://h/1
File3=http://h/3
File4=http://h/4
