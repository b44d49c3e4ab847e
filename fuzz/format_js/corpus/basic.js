function f(a,b){
if(a){return b}
switch(a){case 1:x();break;default:y()}
}
