[playlist]
numberofentries=0x2
file1=u1
file2=u2
file3=u3
